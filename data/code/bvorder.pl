#!<<1-perl_path>>
# Order script of the shop: receives the customer's data and the cart from
# the order page and mails them to the shop's own address, every line priced
# from the price list the build leaves beside this script.
# Only core Perl modules; every request value is treated as plain data.
# formato-dati: 3
use strict;
use warnings;

# A locale in the web server's environment (LANG=it_IT.UTF-8, LC_ALL=C.UTF-8 ...) makes Perl map
# the system's locale data as it starts: 3 MB or more of address space, which a host's memory
# limit counts, for nothing this script uses. It starts again at once without that (the #! line's
# switches are read again), the environment otherwise as the server gave it, so that the mail
# program still has its locale. Where it cannot start again it goes on as it is; a syntax check
# (perl -c) or the debugger runs as it is too.
BEGIN {
    my @nomi = length($ENV{LC_ALL} // '') ? 'LC_ALL' : grep { /\A(?:LANG|LC_[A-Z_]+)\z/ } keys %ENV;
    if (!$ENV{PERL_SKIP_LOCALE_INIT} && !$^C && !$^P && grep { $ENV{$_} !~ /\A(?:C|POSIX)?\z/ } @nomi) {
        local $ENV{PERL_SKIP_LOCALE_INIT} = 1;
        no warnings 'exec';
        eval { exec { $^X } $^X, (${^TAINT} ? '-T' : ()), $0, @ARGV };
    }
}
use feature qw(unicode_strings state);

# The folder of this script, where the build leaves its data: the web server starts it by its
# path (or, without one, in its folder). No module is loaded for it at every request.
my $CARTELLA = $0 =~ m{\A(.*)/}s ? $1 : '.';
use MIME::Base64 ();
use MIME::QuotedPrint ();

# Values written by the build, kept in quoted here-documents so that nothing
# the shop typed can ever be run as Perl code.
my %CONF = leggi_elenco(<<'BV_FINE_CONF');
::email::<<1-email_ordini>>
::sendmail::<<1-perl_sendmail>>
::negozio::<<1-perl_shopname>>
::valuta::<<1-valuta>>
::ivacompresa::<<1-java_ivacompresa>>
::firma::<<1-perl_mailend>>
::sito::<<1-IDnegozio>>
BV_FINE_CONF

# The shop's number notation, as statements made by the build for the pages: only the quoted
# separators and the decimals flag are taken.
my $NOTAZIONE = <<'BV_FINE_NOTAZIONE';
<<1-java_valuta>>
BV_FINE_NOTAZIONE

# The thank-you page; the blanks around the address let the build give it
# the language suffix.
my %GRAZIE = leggi_elenco(<<'BV_FINE_GRAZIE');
::grazie:: <<1-perl_shopURL>>/thankyou.htm 
BV_FINE_GRAZIE

# The confirmation text, as statements made by the build: only the quoted
# text of each statement is taken, nothing is evaluated.
my $TESTO_CONFERMA = <<'BV_FINE_TESTO';
<<1-perl_testo_email>>
BV_FINE_TESTO

my %T = leggi_elenco(<<'BV_FINE_TESTI');
::errore::<<4-errore_titolo>>
::metodo::<<4-err_metodo>>
::grande::<<4-err_troppo_grande>>
::obbligatori::<<4-err_obbligatori>>
::email_errata::<<4-err_email>>
::caratteri::<<4-err_caratteri>>
::lungo::<<4-err_troppo_lungo>>
::privacy::<<4-err_privacy>>
::vuoto::<<4-err_carrello_vuoto>>
::righe::<<4-err_righe>>
::lunghezza_assente::<<4-err_lunghezza_assente>>
::lunghezza_errata::<<4-err_lunghezza_errata>>
::invio::<<4-err_invio>>
::configurazione::<<4-err_configurazione>>
::indietro::<<4-torna_indietro>>
::oggetto::<<4-ordine_oggetto>>
::intestazione::<<4-ordine_intestazione>>
::cliente::<<4-ordine_cliente>>
::articoli::<<4-ordine_articoli>>
::imponibile::<<4-ordine_imponibile>>
::iva::<<4-ordine_iva>>
::totale::<<4-ordine_totale>>
::nota_prezzi::<<4-ordine_nota_prezzi>>
::risposta::<<4-ordine_risposta_suggerita>>
::da_verificare::<<4-ordine_da_verificare>>
::attenzione::<<4-ordine_attenzione>>
::prezzi_catalogo::<<4-ordine_prezzi_catalogo>>
::righe_diverse::<<4-ordine_righe_diverse>>
::riga_esclusa::<<4-ordine_riga_esclusa>>
::righe_escluse::<<4-ordine_righe_escluse>>
::non_verificati::<<4-ordine_non_verificati>>
::non_verificati_segnati::<<4-ordine_non_verificati_segnati>>
::segno_titolo::<<4-ordine_segno_titolo>>
::segno_varianti::<<4-ordine_segno_varianti>>
::segno_prezzo::<<4-ordine_segno_prezzo>>
::segno_codice::<<4-ordine_segno_codice>>
::segno_articolo::<<4-ordine_segno_articolo>>
::segno_elenco::<<4-ordine_segno_elenco>>
::segno_elenco_lingua::<<4-ordine_segno_elenco_lingua>>
::segno_lingua::<<4-ordine_segno_lingua>>
::segno_univoca::<<4-ordine_segno_univoca>>
::segno_chiave::<<4-ordine_segno_chiave>>
::troppi::<<4-err_troppi_ordini>>
::nome::<<4-nome>>
::cognome::<<4-cognome>>
::azienda::<<4-azienda>>
::codfisc::<<4-codfisc>>
::indirizzo::<<4-indirizzo>>
::cap::<<4-cap>>
::citta::<<4-citta>>
::provincia::<<4-provincia>>
::nazione::<<4-nazione>>
::telefono::<<4-telefono>>
::email::<<4-email>>
::pagamento::<<4-pagamento>>
::note::<<4-note_ordine>>
::quantita::<<4-quantita>>
::codice::<<4-codice>>
::varianti::<<4-varianti>>
::prezzo::<<4-prezzo>>
BV_FINE_TESTI

# The texts of the price check and of the request's length in Italian, for a language module that
# has none of its own; %1, %2 ... stand for the values (a text the customer sent comes with its
# quotes: modules hold none).
my %ITALIANO = (
    da_verificare          => 'PREZZI DA VERIFICARE',
    attenzione             => 'ATTENZIONE',
    prezzi_catalogo        => 'Importi calcolati con i prezzi del catalogo pubblicato.',
    righe_diverse          => "l'ordine contiene righe diverse dal catalogo: verificarle prima di confermare.",
    riga_esclusa           => '1 riga non compresa nel totale: articolo assente dal catalogo.',
    righe_escluse          => '%1 righe non comprese nel totale: articolo assente dal catalogo.',
    non_verificati         => "non \x{e8} stato possibile verificare i prezzi con il catalogo (elenco dei prezzi "
                            . 'assente o illeggibile sul server): importi come inviati dal browser.',
    non_verificati_segnati => "non \x{e8} stato possibile verificare i prezzi con il catalogo (elenco dei prezzi "
                            . 'assente o illeggibile sul server): le righe segnate hanno gli importi inviati dal browser.',
    segno_titolo           => 'titolo inviato %1 diverso dal titolo del catalogo',
    segno_varianti         => 'varianti non riconosciute nel catalogo, prezzo senza supplementi delle varianti',
    segno_prezzo           => 'prezzo inviato %1 diverso dal prezzo del catalogo %2',
    segno_codice           => 'codice articolo %1 assente dal catalogo, prezzo inviato %2 non verificato',
    segno_articolo         => 'articolo assente dal catalogo, prezzo inviato %1 non verificato',
    segno_elenco           => 'prezzo inviato non verificato: elenco dei prezzi di una lingua del negozio assente o illeggibile sul server',
    segno_elenco_lingua    => 'prezzo inviato non verificato: elenco dei prezzi della sua lingua assente o illeggibile sul server',
    segno_lingua           => 'lingua %1 inviata con la riga, che il negozio non ha: riga cercata negli elenchi delle lingue del negozio',
    segno_univoca          => 'riga non univoca: corrisponde a %1 articoli del catalogo, con prezzi %2',
    segno_chiave           => 'chiave articolo %1 non trovata nel catalogo: riga cercata per codice o titolo',
    troppi                 => "Da questo indirizzo e-mail sono gi\x{e0} arrivati troppi ordini nell'ultimo minuto: "
                            . 'attendi un minuto e invia di nuovo.',
    lunghezza_assente      => 'La richiesta non indica la lunghezza dei dati inviati: ricarica la pagina e riprova.',
    lunghezza_errata       => "La lunghezza dei dati indicata dalla richiesta non \x{e8} valida: ricarica la pagina e riprova.",
);

# A text of the language module, or its Italian one when the module lacks it (its tag is then
# left as written), with its values.
sub testo {
    my ($chiave, @valori) = @_;
    my $t = $T{$chiave};
    $t = $ITALIANO{$chiave} // '' unless defined $t && $t =~ /\S/ && $t !~ /\A\s*<{2}4-/;
    $t =~ s{%([1-9])}{$valori[$1 - 1] // ''}ge;
    return $t;
}

# The cart keeps to the same limits (bvnegozio.js): an order it sends is never refused for its
# size. They hold every text the build writes from a catalogue.
use constant {
    MAX_CORPO    => 2097152, # bytes of the posted form
    MAX_RIGHE    => 500,     # cart lines
    MAX_CAMPI    => 200 + 8 * 500, # fields of the posted form: the form's own (a template may add some) and 8 a line
    MAX_CODICE   => 1000,    # characters of a line's code,
    MAX_TITOLO   => 2000,    # title
    MAX_VARIANTI => 4000,    # and chosen variants
};
# Bytes of the longest pair of the form a field can take (a value and its name).
use constant MAX_COPPIA => 12 * MAX_VARIANTI + 8192;
# Bytes of a refused body still read (and thrown away) before the answer: a web server that
# passes the body on as the script reads it (Apache's mod_cgid) resets the connection of one
# left unread, and the customer sees no answer at all. Past them the server is left to cope.
use constant MAX_SCARTO => 16 * MAX_CORPO;

# Bytes of the body not read yet, up to MAX_SCARTO.
my $DA_LEGGERE = 0;

# Customer fields: name => [maximum length, required]. All are one line
# except the note.
my @CAMPI = (
    [nome      => 80,  1], [cognome  => 80, 1], [azienda  => 120, 0],
    [codfisc   => 32,  0], [indirizzo => 160, 1], [cap     => 16,  1],
    [citta     => 80,  1], [provincia => 40, 0], [nazione  => 60,  0],
    [telefono  => 40,  0], [email    => 254, 1], [pagamento => 80, 0],
);
my $MAX_NOTE = 4000;

# Where a field of the form is kept and the most bytes its value can take as posted (every
# character percent-encoded as four bytes of UTF-8, with room for blanks trimmed away); nothing
# for a field this script does not read.
my %MAX_CAMPO = ((map { $_->[0] => $_->[1] } @CAMPI), note => $MAX_NOTE, privacy => 0, sito_web => 0,
                 righe => 0);
my %MAX_RIGA = (chiave => 0, codice => MAX_CODICE, titolo => MAX_TITOLO, varianti => MAX_VARIANTI,
                qta => 0, prezzo => 0, iva => 0, lingua => 0);

main();
exit 0;

sub main {
    my $metodo = uc($ENV{REQUEST_METHOD} // '');
    my $len = $ENV{CONTENT_LENGTH} // '';
    $DA_LEGGERE = $len =~ /\A[0-9]+\z/ ? (length($len) > 9 || $len > MAX_SCARTO ? MAX_SCARTO : $len) : 0;
    return verifica() if $metodo eq 'GET' && ($ENV{QUERY_STRING} // '') =~ /(?:\A|&)bvverifica=1(?:&|\z)/;
    return errore('405 Method Not Allowed', $T{metodo}) unless $metodo eq 'POST';

    my $negozio_email = $CONF{email} // '';
    $negozio_email =~ s/\A\s+|\s+\z//g;
    my $sendmail = (split ' ', $CONF{sendmail} // '')[0] // '';
    return errore('500 Internal Server Error', $T{configurazione})
        unless email_valida($negozio_email)
            && $sendmail =~ m{\A/[A-Za-z0-9_./+-]+\z} && -x $sendmail;

    return errore('411 Length Required', testo('lunghezza_assente')) unless length $len;
    return errore('400 Bad Request', testo('lunghezza_errata')) unless $len =~ /\A[0-9]+\z/;
    return errore('413 Payload Too Large', $T{grande}) if length($len) > 9 || $len > MAX_CORPO;
    my ($f, $linee, $err) = leggi_modulo($len);
    return errore('400 Bad Request', $err) unless $f;

    # A robot fills the hidden field: answer as if all went well.
    return redirigi() if length($f->{sito_web} // '');
    return errore('400 Bad Request', $err) if $err;

    my %c;
    for my $campo (@CAMPI) {
        my ($nome, $max, $obbligatorio) = @$campo;
        my $v = $f->{$nome} // '';
        # Line breaks of any kind (a mail program shows NEL and the Unicode separators as ones).
        return errore('400 Bad Request', $T{caratteri})
            if $v =~ /[\r\n\x00-\x08\x0B\x0C\x0E-\x1F\x7F\x{85}\x{2028}\x{2029}]/;
        $v =~ s/\A\s+|\s+\z//g;
        return errore('400 Bad Request', $T{lungo}) if length($v) > $max;
        return errore('400 Bad Request', $T{obbligatori}) if $obbligatorio && !length $v;
        $c{$nome} = $v;
    }
    return errore('400 Bad Request', $T{email_errata}) unless email_valida($c{email});
    my $note = $f->{note} // '';
    $note =~ s/\r\n?|[\x{85}\x{2028}\x{2029}]/\n/g;
    $note =~ s/[\x00-\x08\x0B\x0C\x0E-\x1F\x7F]//g;
    return errore('400 Bad Request', $T{lungo}) if length($note) > $MAX_NOTE;
    # A run of blanks would push what follows it onto a line of its own in a mail program that
    # wraps long lines, out of the note's quote.
    $note =~ s/\h+/ /g;
    return errore('400 Bad Request', $T{privacy}) unless ($f->{privacy} // '') =~ /\A(?:1|on|si|yes)\z/i;

    my $righe;
    ($righe, $err) = leggi_righe($f->{righe}, $linee);
    return errore('400 Bad Request', $err) if $err;
    return errore('400 Bad Request', $T{vuoto}) unless @$righe || $note =~ /\S/;

    # A mail that cannot be made is reported, never a script that stops without an answer. Nothing
    # that goes wrong in the price check stops an order: it goes with the browser's prices.
    my $voci = eval { prezza_righe($righe, 1) };
    unless ($voci) {
        warn "bvorder: prezzi non verificati: $@" if $@;
        $voci = eval { prezza_righe($righe, 0) };
    }
    my $testa = $voci && eval { testa_mail($negozio_email, \%c, $voci) };
    return errore('500 Internal Server Error', $T{invio}) unless defined $testa;
    return errore('429 Too Many Requests', testo('troppi')) unless ordine_ammesso($c{email});
    return errore('500 Internal Server Error', $T{invio})
        unless spedisci($sendmail, $negozio_email, $testa, sub { corpo_mail($_[0], \%c, $note, $voci) });
    redirigi();
}

# The form's fields, taken as the body is read, a block at a time: the body is never held whole,
# each value is kept once, and only the fields this script reads are kept (a template may add
# others). Returns the fields other than the cart's lines, the lines' fields by line number, and
# the refusal of a value longer than its field can be (a robot is still told apart); undef and
# the refusal when the form cannot be read: more fields than a form has, or a body that ends
# before its announced length (its last value may be cut).
sub leggi_modulo {
    my ($len) = @_;
    my (%f, @linee, $err);
    my $campi = 0;
    my $coppia = sub {
        my ($testo) = @_;
        return 1 unless length $testo;
        return 0 if ++$campi > MAX_CAMPI;
        my $uguale = index($testo, '=');
        my $k = decodifica(url_decode($uguale < 0 ? $testo : substr($testo, 0, $uguale)));
        my ($max, $dove, $nome) = campo_letto($k, \%f, \@linee) or return 1;
        my $grezzo = $uguale < 0 ? 0 : length($testo) - $uguale - 1;
        if ($grezzo > $max) {
            $err //= $T{lungo};
        } elsif (!exists $dove->{$nome}) {
            $dove->{$nome} = $uguale < 0 ? '' : senza_bidi(decodifica(url_decode(substr($testo, $uguale + 1))));
        }
        return 1;
    };
    # Exactly the announced bytes, without Perl's read-ahead: what follows the body (a line end, a
    # pipelined request) stays unread, and nothing buffered is left to the input's handle, whose
    # closing would move the mail file that later takes its place.
    my ($resto, $aperta, $salta) = ($len, '', 0);
    while ($resto > 0) {
        my $letti = sysread(STDIN, my $blocco, $resto < 65536 ? $resto : 65536);
        return (undef, undef, $T{righe}) unless $letti;
        $resto -= $letti;
        $DA_LEGGERE -= $letti;
        my @pezzi = split /&/, $blocco, -1;
        my $ultimo = pop @pezzi;
        for my $p (@pezzi) {
            $coppia->($aperta . $p) or return (undef, undef, $T{grande}) unless $salta;
            ($aperta, $salta) = ('', 0);
        }
        next if $salta;
        $aperta .= $ultimo;
        # A value longer than any field's is taken now (kept only as a refusal); the rest of it
        # is skipped as it comes.
        if (length($aperta) > MAX_COPPIA) {
            $coppia->($aperta) or return (undef, undef, $T{grande});
            ($aperta, $salta) = ('', 1);
        }
    }
    $coppia->($aperta) or return (undef, undef, $T{grande}) unless $salta;
    return (\%f, \@linee, $err);
}

sub campo_letto {
    my ($k, $f, $linee) = @_;
    return (12 * $MAX_CAMPO{$k} + 4096, $f, $k) if exists $MAX_CAMPO{$k};
    return () unless $k =~ /\Aart_([a-z]+)_([1-9][0-9]{0,2})\z/ && exists $MAX_RIGA{$1} && $2 <= MAX_RIGHE;
    return (12 * $MAX_RIGA{$1} + 4096, $linee->[$2] //= {}, $1);
}

# The cart's lines as posted, checked; their fields are trimmed where they are kept.
sub leggi_righe {
    my ($n, $linee) = @_;
    $n //= 0;
    return ([], $T{righe}) unless $n =~ /\A[0-9]{1,4}\z/ && $n <= MAX_RIGHE;
    my @righe;
    for my $i (1 .. $n) {
        my $r = $linee->[$i] // {};
        for my $k (keys %MAX_RIGA) {
            for ($r->{$k}) {
                $_ //= '';
                return ([], $T{caratteri}) if /[\x00-\x1F\x7F]/;
                # Shown as line breaks by a mail program: blanks in the one line of the cart.
                tr/\x{85}\x{2028}\x{2029}/   /;
                s/\A\s+|\s+\z//g;
            }
        }
        return ([], $T{lungo}) if length($r->{codice}) > MAX_CODICE || length($r->{titolo}) > MAX_TITOLO
                               || length($r->{varianti}) > MAX_VARIANTI;
        # The article's key, written by the build in the cart's data; carts made before it was
        # kept post none, and their lines are found by code or title. Numbers are ASCII digits:
        # a digit of another script is never read as one.
        return ([], $T{righe}) unless $r->{chiave} =~ /\A(?:-?[0-9]{1,19})?\z/;
        return ([], $T{righe}) unless $r->{qta} =~ /\A[0-9]{1,4}\z/ && $r->{qta} >= 1;
        return ([], $T{righe}) unless $r->{prezzo} =~ /\A[0-9]{1,9}(?:\.[0-9]{1,4})?\z/;
        $r->{iva} = 0 unless length $r->{iva};
        return ([], $T{righe}) unless $r->{iva} =~ /\A[0-9]{1,2}(?:\.[0-9]{1,2})?\z/;
        # The language the line was added in; carts made before it was kept post none. It only
        # says which list is read first.
        return ([], $T{lungo}) if length($r->{lingua}) > 20;
        $r->{n} = $i;
        push @righe, $r;
    }
    return (\@righe, undef);
}

# Every line priced from the catalogue's list of its language; the browser's prices are only
# compared. Without the check every line keeps the browser's figures.
sub prezza_righe {
    my ($righe, $verifica) = @_;
    my $listini = $verifica ? listini($righe) : undef;
    return [ map { prezza_riga($listini, $_) } @$righe ];
}

# The mail's head (its lines, each ended).
sub testa_mail {
    my ($indirizzo, $c, $voci) = @_;
    my $negozio = $CONF{negozio} // '';
    $negozio =~ s/\\\@/\@/g;
    $negozio =~ s/[\r\n]+/ /g;
    my $da_verificare = grep { !$_->{verificata} || @{ $_->{avvisi} } } @$voci;
    my $oggetto = join(' - ', grep { length } ($T{oggetto} // ''), $negozio, "$c->{nome} $c->{cognome}");
    $oggetto .= ' - ' . testo('da_verificare') if $da_verificare;
    # Language texts may span lines; a subject never does.
    $oggetto =~ s/[\r\n]+/ /g;
    my @testa = (
        "To: $indirizzo",
        "From: $indirizzo",
        "Reply-To: $c->{email}",
        intestazione('Subject', $oggetto),
        'MIME-Version: 1.0',
        'Content-Type: text/plain; charset=UTF-8',
        'Content-Transfer-Encoding: quoted-printable',
    );
    # Last guard: no line break reaches a header but the folds of an encoded subject.
    for (@testa) { die "header\n" if /\r|\n(?! )/ }
    return join('', map { "$_\n" } @testa);
}

# The mail's body, handed to $scrivi a few lines at a time (a cart line with its marks), so that
# the mail is never held whole beside the cart.
sub corpo_mail {
    my ($scrivi, $c, $note, $voci) = @_;
    my $valuta = $CONF{valuta} // '';
    my $ivacompresa = ($CONF{ivacompresa} // '') =~ /1/;
    my $non_verificate = grep { !$_->{verificata} } @$voci;

    my @c = ($T{intestazione} // '', '', "== " . ($T{cliente} // '') . " ==");
    for my $campo (@CAMPI) {
        my $k = $campo->[0];
        push @c, sprintf('%s: %s', $T{$k} // $k, $c->{$k}) if length $c->{$k};
    }
    # The customer's note comes before the cart and its totals, every line quoted: none of it
    # can pass for a line of the shop's (a total, a mark).
    if ($note =~ /\S/) {
        push @c, '', "== " . ($T{note} // '') . " ==",
            map { length ? "> $_" : '>' } map { a_capo($_) } split /\n/, $note =~ s/\n+\z//r;
    }
    my $attenzione = testo('attenzione') . ': ';
    if (@$voci) {
        $scrivi->(@c, '', "== " . ($T{articoli} // '') . " ==");
        @c = ();
        # Amounts in whole cents; the VAT of every rate from the sum of its lines.
        my ($lordo, $esclusi, %per_aliquota) = (0, 0);
        for my $v (@$voci) {
            my $r = $v->{riga};
            my $riga = "$r->{qta} x ";
            $riga .= "[$v->{codice}] " if length $v->{codice};
            $riga .= $v->{titolo};
            $riga .= " ($r->{varianti})" if length $r->{varianti};
            if (defined $v->{prezzo}) {
                my $importo = $r->{qta} * $v->{prezzo};
                $lordo += $importo;
                $per_aliquota{ punti_base($v->{iva}) } += $importo;
                $riga .= ' - ' . importo($valuta, $v->{prezzo}) . ' = ' . importo($valuta, $importo);
                $riga .= " (" . ($T{iva} // '') . " " . numero_iva($v->{iva}) . "%)" if $v->{iva} > 0;
            } else {
                $esclusi++;
            }
            $scrivi->($riga, map { "   $attenzione$_" } @{ $v->{avvisi} });
        }
        my $imposta = 0;
        $imposta += quota_iva($per_aliquota{$_}, $_, $ivacompresa) for keys %per_aliquota;
        my $netto = $ivacompresa ? $lordo - $imposta : $lordo;
        push @c, '';
        # Prices that include VAT at an unknown rate: the total alone.
        push @c, ($T{imponibile} // '') . ': ' . importo($valuta, $netto),
                 ($T{iva} // '') . ': ' . importo($valuta, $imposta)
            unless $ivacompresa && $imposta == 0;
        push @c, ($T{totale} // '') . ': ' . importo($valuta, $netto + $imposta);
        push @c, $attenzione . ($esclusi == 1 ? testo('riga_esclusa') : testo('righe_escluse', $esclusi))
            if $esclusi;
        if ($non_verificate < @$voci) {
            push @c, testo('prezzi_catalogo');
            push @c, $attenzione . testo('righe_diverse')
                if grep { $_->{verificata} && @{ $_->{avvisi} } } @$voci;
        }
        if ($non_verificate) {
            push @c, $attenzione . testo($non_verificate == @$voci ? 'non_verificati' : 'non_verificati_segnati'),
                 $T{nota_prezzi} // '';
        }
    }
    my $conferma = testo_conferma();
    if (length $conferma) {
        my $firma = testo_perl($CONF{firma} // '');
        $firma =~ s/\r\n?/\n/g;
        push @c, '', '-' x 40, $T{risposta} // '', '', $conferma, ($firma =~ /\S/ ? ('', $firma) : ());
    }
    $scrivi->(@c);
}

# A line of the note in lines short enough for a mail program not to wrap them (with their quote,
# 72 columns; a wide character of the Far East takes two), broken at a blank where there is one.
use constant COLONNE_NOTA => 70;
sub a_capo {
    my ($riga) = @_;
    my (@righe, $colonne, $blank);
    my $inizio = 0;
    while (1) {
        ($colonne, $blank) = (0, -1);
        my $i = $inizio;
        while ($i < length $riga) {
            my $car = substr($riga, $i, 1);
            my $larga = $car =~ /[\x{1100}-\x{115F}\x{2E80}-\x{A4CF}\x{AC00}-\x{D7A3}\x{F900}-\x{FAFF}\x{FE30}-\x{FE4F}\x{FF00}-\x{FF60}\x{FFE0}-\x{FFE6}\x{1F300}-\x{1FAFF}\x{20000}-\x{3FFFD}]/ ? 2 : 1;
            last if $colonne + $larga > COLONNE_NOTA;
            $blank = $i if $car eq ' ' && $i > $inizio;
            $colonne += $larga;
            $i++;
        }
        if ($i >= length $riga) {
            push @righe, substr($riga, $inizio);
            return @righe;
        }
        my $fine = $blank > 0 ? $blank : $i;
        push @righe, substr($riga, $inizio, $fine - $inizio);
        $inizio = $blank > 0 ? $blank + 1 : $i;
    }
}

# Text without the controls of writing direction, which would let a customer's text show itself
# (and what follows it in a line of the mail: the subject's total, its mark) reordered.
sub senza_bidi {
    my ($t) = @_;
    $t =~ tr/\x{061C}\x{200E}\x{200F}\x{202A}-\x{202E}\x{2066}-\x{2069}//d;
    return $t;
}

# The text of the build's statements: $info .= "line\n";
sub testo_conferma {
    my @righe;
    for my $r (split /\r?\n|\r/, decodifica($TESTO_CONFERMA)) {
        next unless $r =~ /\A\s*\$info\s*\.=\s*"(.*)"\s*;\s*\z/;
        my $t = $1;
        $t =~ s/\\n\z//;
        push @righe, testo_perl($t);
    }
    return join("\n", @righe);
}

# A text the build escaped for a Perl string (\@ \$ \\ \" \r \n) read back as it was typed;
# nothing is evaluated.
sub testo_perl {
    my ($t) = @_;
    my %c = (r => "\r", n => "\n", t => "\t");
    $t =~ s/\\(.)/exists $c{$1} ? $c{$1} : $1/gse;
    return $t;
}

# An amount in cents as the pages write it: thousands grouped, the shop's decimal separator.
sub importo {
    my ($valuta, $centesimi) = @_;
    my $t = cifre($centesimi);
    return $valuta =~ /\S/ ? "$valuta$t" : $t;
}

sub cifre {
    my ($centesimi) = @_;
    my ($sd, $sm, $decimali) = notazione();
    my $meno = $centesimi < 0;
    # Whole cents; without decimals the half unit goes away from zero, as in the pages.
    my $c = int(abs($centesimi) + 0.5);
    my $t = $decimali ? sprintf('%d.%02d', int($c / 100), $c % 100) : sprintf('%d', int(($c + 50) / 100));
    my ($intera, $parte) = split /\./, $t;
    1 while $intera =~ s/^([0-9]+)([0-9]{3})/$1\x00$2/;
    $intera =~ s/\x00/$sm/g;
    return ($meno && $t =~ /[1-9]/ ? '-' : '') . $intera . (defined $parte ? "$sd$parte" : '');
}

# The separators and decimals of the pages' price texts; what the pages' scripts take when the
# build gave none.
sub notazione {
    state $n = do {
        my %v;
        for my $nome (qw(sepdec sepmigl)) {
            $v{$nome} = $1 if $NOTAZIONE =~ /\bvar\s+$nome\s*=\s*"((?:[^"\\\r\n]|\\.)*)"\s*;/;
        }
        my ($dec) = $NOTAZIONE =~ /\bvar\s+PutDec\s*=\s*([0-9])\s*;/;
        my $sd = testo_perl(decodifica($v{sepdec} // ','));
        my $sm = testo_perl(decodifica($v{sepmigl} // '.'));
        [length $sd ? $sd : '.', length $sm ? $sm : ',', ($dec // 1) ? 1 : 0];
    };
    return @$n;
}

sub numero_iva {
    my ($iva) = @_;
    my $t = sprintf('%.2f', $iva);
    $t =~ s/\.?0+\z//;
    my ($sd) = notazione();
    $t =~ s/\./$sd/;
    return $t;
}

# A VAT rate in hundredths of a percent.
sub punti_base {
    my ($iva) = @_;
    return int($iva * 100 + 0.5);
}

# The VAT in whole cents of the amount (cents) of the lines at one rate (hundredths of a
# percent): the share of a price that includes it, or the tax added to one that does not;
# half a cent goes away from zero, as in the cart.
sub quota_iva {
    my ($importo, $punti, $compresa) = @_;
    return 0 unless $punti > 0 && $importo;
    my $meno = $importo < 0;
    $importo = abs $importo;
    my ($num, $den) = $compresa ? ($importo * $punti, 10000 + $punti) : ($importo * $punti, 10000);
    my $q = int((2 * $num + $den) / (2 * $den));
    return $meno ? -$q : $q;
}

# A price written with "." as cents; undef when it is none.
sub centesimi {
    my ($t) = @_;
    return undef unless defined $t && $t =~ /\A(-?)([0-9]{1,9})(?:\.([0-9]{1,4}))?\z/;
    my ($meno, $intera, $dec) = ($1, $2, ($3 // '') . '0000');
    my $c = $intera * 100 + substr($dec, 0, 2) + (substr($dec, 2, 1) >= 5 ? 1 : 0);
    return $meno ? -$c : $c;
}

# A text as the pages show it to the cart: blanks run together (the blanks of the pages' scripts).
# A text that has nothing to change is given back as it is, which shares its characters with it.
sub visto {
    my ($t) = @_;
    state $bianchi = qr/[\t\n\x{0B}\f\r \x{A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000}\x{FEFF}]+/;
    state $da_cambiare = qr/[\t\n\x{0B}\f\r\x{A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000}\x{FEFF}]|  |\A | \z/;
    return '' unless defined $t;
    # The catalogue's texts without direction controls, as the posted ones come.
    $t = senza_bidi($t) if $t =~ /[\x{061C}\x{200E}\x{200F}\x{202A}-\x{202E}\x{2066}-\x{2069}]/;
    return $t unless $t =~ $da_cambiare;
    $t =~ s/$bianchi/ /g;
    $t =~ s/\A | \z//g;
    return $t;
}

# The shop's code without the language suffix, and the number of this script's language.
sub codice_sito {
    my $sito = $CONF{sito} // '';
    $sito =~ s/\A\s+|\s+\z//g;
    return () unless $sito =~ /\A([A-Za-z0-9_]{1,40}?)(?:_l([2-4]))?\z/;
    return ($1, $2 // 1);
}

# The price lists of the shop's languages, read for the lines of this order alone: {n => how
# many languages the shop has, propria => the number of this script's language, 1 .. n => the
# list or undef}. The first language's list says how many there are (this script's own when the
# first cannot be read): a list left on the server by a language the shop no longer has is never
# read, nor one made by another build (it counts as unreadable).
sub listini {
    my ($righe) = @_;
    my ($codice, $propria) = codice_sito();
    my %l = (n => 0, propria => $propria // 1);
    return \%l unless defined $codice;
    my $cerca = articoli_cercati($righe);
    my %letti;
    my $leggi = sub {
        my ($n) = @_;
        return $letti{$n} if exists $letti{$n};
        my $percorso = "$CARTELLA/prezzi$codice" . ($n > 1 ? "_l$n" : '') . '.csv';
        my $elenco = eval { leggi_prezzi($percorso, $cerca) };
        warn "bvorder: $percorso: $@" if $@;
        return $letti{$n} = $elenco;
    };
    my $guida = $leggi->(1) // $leggi->($l{propria});
    return \%l unless $guida;
    $l{n} = $guida->{lingue};
    for my $n (1 .. $l{n}) {
        my $elenco = $leggi->($n);
        $l{$n} = $elenco && $elenco->{lingue} == $l{n} ? $elenco : undef;
    }
    return \%l;
}

# What the lists are searched for: {re => the pattern of the list records the order's lines can
# be, chiavi, codici, titoli => the lines sought by each key, code and title}. A record is the
# start of an article's line with the key of a line that has one, or its code, else (an article
# without a code) its title, as the list writes them: a line whose key the catalogue no longer has
# (an article moved to another department takes a new one) is then found as a line without a key
# is. Only those records are read: a list of a big shop is never parsed whole.
sub articoli_cercati {
    my ($righe) = @_;
    my %cerca = (chiavi => {}, codici => {}, titoli => {});
    for my $r (@$righe) {
        $r->{titolo_visto} = visto($r->{titolo});
        push @{ $cerca{chiavi}{ $r->{chiave} } }, $r if length $r->{chiave};
        if (length(my $c = visto($r->{codice}))) {
            push @{ $cerca{codici}{$c} }, $r;
        } elsif (length $r->{titolo_visto}) {
            push @{ $cerca{titoli}{ $r->{titolo_visto} } }, $r;
        }
    }
    my $alternative = sub { join '|', map { quotemeta in_utf8($_) } sort keys %{ $_[0] } };
    my @vie;
    push @vie, '(?:' . $alternative->($cerca{chiavi}) . ')\t' if %{ $cerca{chiavi} };
    push @vie, '[^\t\n]*\t(?:' . $alternative->($cerca{codici}) . ')\t' if %{ $cerca{codici} };
    push @vie, '[^\t\n]*\t\t(?:' . $alternative->($cerca{titoli}) . ')\t' if %{ $cerca{titoli} };
    $cerca{re} = @vie ? qr/\nA\t(?:${\ join '|', @vie })/ : qr/(?!)/;
    return \%cerca;
}

# One language's price list made by the build ("prezzi", site code ".csv"): how many languages
# the shop had, and the articles whose line matches $cerca, each with its key, code, title,
# price and VAT rate and, for each line that can be the article, the price difference of the
# variants it names (undef when they are not the article's). Undef when there is
# none, when it is not whole (its closing line missing: an upload broken off) or when a record
# read cannot be read. The list is read in blocks and only the records that can be the order's
# are taken apart, so neither time nor memory grow with the catalogue beyond one reading of the
# file. Lines may end in LF, CR LF or CR, as a server's text transfer leaves them.
sub leggi_prezzi {
    my ($percorso, $cerca) = @_;
    open(my $fh, '<:raw', $percorso) or return undef;
    my %elenco = (chiavi => {}, codici => {}, titoli => {});
    # A line end before every record, so that each begins "\nA\t".
    my $blocco = "\n";
    my ($testa, $solo_cr);
    while (1) {
        my $letti = read($fh, $blocco, 1 << 16, length $blocco);
        return undef unless defined $letti;
        my $ultimo = !$letti;
        # Lines that end in CR alone are made to end in LF; a CR before an LF is left to the
        # patterns, which take it as part of the line end.
        $solo_cr //= index($blocco, "\n", 1) < 0 && index($blocco, "\r") >= 0 if $letti;
        $blocco =~ tr/\r/\n/ if $solo_cr;
        unless (defined $testa) {
            unless ($blocco =~ s/\A[\r\n]*prezzi\t3\t([1-4])\r*\n/\n/) {
                return undef if $ultimo || length($blocco) > 4096 || $blocco =~ /\A[\r\n]*[^\r\n]*\n/;
                next;
            }
            $testa = $elenco{lingue} = $1;
        }
        # What can be read now: up to the last record begun, every record when the file is read.
        my $fino;
        if ($ultimo) {
            return undef unless $blocco =~ s/\nfine[\r\n]*\z/\n/;
            $fino = length $blocco;
        } else {
            $fino = rindex($blocco, "\nA\t");
            next if $fino <= 0;
        }
        pos($blocco) = 0;
        while ($blocco =~ /$cerca->{re}/g) {
            my $inizio = $-[0] + 1;
            last if $inizio > $fino;
            my $dopo = index($blocco, "\nA\t", $inizio);
            $dopo = $fino if $dopo < 0 || $dopo > $fino;
            return undef unless aggiungi_articolo(\%elenco, substr($blocco, $inizio, $dopo - $inizio), $cerca);
            pos($blocco) = $dopo;
        }
        last if $ultimo;
        $blocco = substr($blocco, $fino);
    }
    close $fh or return undef;
    return \%elenco;
}

# An article's record of a list (its line and those of its variant lists) added to the list's
# articles; false when it cannot be read. An order names up to 500 articles in each of up to 4
# languages, all held at once within a host's memory limit, so an article is kept small: an array
# (see the A_ constants), its title the text of a line that has the same one rather than a copy,
# and its variant lists only as the difference they give each line that can be the article.
# From A_RIGHE on: the number of each line that can be the article and the difference its
# variants give, undef when they are not the article's.
use constant { A_CHIAVE => 0, A_CODICE => 1, A_TITOLO => 2, A_PREZZO => 3, A_IVA => 4, A_RIGHE => 5 };
sub aggiungi_articolo {
    my ($elenco, $record, $cerca) = @_;
    my ($riga, @liste) = grep { length } split /[\r\n]+/, $record;
    my @f = split /\t/, decodifica($riga), -1;
    return 0 unless @f == 6 && shift(@f) eq 'A';
    my ($chiave, $codice, $titolo, $prezzo, $iva) = ($f[0], visto($f[1]), visto($f[2]), centesimi($f[3]), $f[4]);
    return 0 unless $chiave =~ /\A-?[0-9]{1,19}\z/ && defined $prezzo && $iva =~ /\A[0-9]{1,3}(?:\.[0-9]{1,4})?\z/;
    my @varianti;
    for my $lista (@liste) {
        my @v = split /\t/, decodifica($lista), -1;
        return 0 unless shift(@v) eq 'V' && @v >= 3 && @v % 2;
        my $nome = visto(shift @v);
        my @voci;
        while (@v) {
            my ($voce, $diff) = (visto(shift @v), centesimi(shift @v));
            return 0 unless defined $diff;
            push @voci, [$voce, $diff];
        }
        push @varianti, { nome => $nome, voci => \@voci };
    }
    my %vista;
    my @righe = grep { !$vista{ $_->{n} }++ } (@{ $cerca->{chiavi}{$chiave} // [] },
                 @{ (length $codice ? $cerca->{codici}{$codice} : $cerca->{titoli}{$titolo}) // [] });
    for my $r (@righe) {
        if ($r->{titolo_visto} eq $titolo) { $titolo = $r->{titolo_visto}; last }
    }
    my $articolo = [$chiave, $codice, $titolo, $prezzo, $iva + 0,
                    map { ($_->{n}, scalar scegli_varianti(visto($_->{varianti}), \@varianti, 0)) } @righe];
    # Found by what the order's lines give: its key, else its code, else (an article without a
    # code) its title.
    push @{ $elenco->{chiavi}{$chiave} }, $articolo if %{ $cerca->{chiavi} };
    if (length $codice) {
        push @{ $elenco->{codici}{$codice} }, $articolo if %{ $cerca->{codici} };
    } elsif (%{ $cerca->{titoli} }) {
        push @{ $elenco->{titoli}{$titolo} }, $articolo;
    }
    return 1;
}

# A cart line priced from the lists: {riga, codice and titolo as the catalogue names it, prezzo
# (cents, undef for an article the lists do not hold), iva, avvisi, verificata}. Without lists
# ($listini undef) the line keeps the browser's figures, unmarked: the mail says it once.
sub prezza_riga {
    my ($listini, $r) = @_;
    my $inviato = centesimi($r->{prezzo});
    my %riga = (riga => $r, codice => $r->{codice}, titolo => $r->{titolo});
    my @avvisi;
    my $non_verificata = sub {
        return { %riga, prezzo => $inviato, iva => $r->{iva}, verificata => 0, avvisi => [@avvisi, @_] };
    };
    # Without any list that says which languages the shop has, the mail says once that nothing
    # could be checked: no line is blamed for its language.
    return $non_verificata->() unless $listini && $listini->{n};

    # Every line is looked for in the lists of all the shop's languages; the language it was
    # added in is read first.
    my @lingue = 1 .. $listini->{n};
    my $lingua = $r->{lingua};
    if (length $lingua && !grep { $_ eq $lingua } @lingue) {
        push @avvisi, testo('segno_lingua', qq{"$lingua"});
        $lingua = '';
    }
    my $prima = length $lingua ? $lingua : $listini->{propria};
    @lingue = (grep({ $_ == $prima } @lingue), grep({ $_ != $prima } @lingue));
    my @leggibili = grep { $listini->{$_} } @lingue;
    my @mancanti = grep { !$listini->{$_} } @lingue;
    # Marked when other lines could be checked; without any list the mail says it once.
    return $non_verificata->() unless @leggibili;
    my $segno_elenco = testo(length $lingua && grep({ $_ == $lingua } @mancanti)
                             ? 'segno_elenco_lingua' : 'segno_elenco');

    my ($chiave, $codice, $titolo) = ($r->{chiave}, visto($r->{codice}), $r->{titolo_visto});
    # The article of the line's key (the same article in every language's list); without a key,
    # or with one that no readable list holds, every article of that code (or, without a code, of
    # that title). They are ranked by what matches: the title, then the variants. The posted price
    # never chooses.
    my @candidati;
    my $cerca = sub {
        my ($dove, $valore) = @_;
        for my $n (@leggibili) {
            for my $a (@{ $listini->{$n}{$dove}{$valore} // [] }) {
                my $diff = differenza($a, $r);
                push @candidati, { a => $a, lingua => $n, trovate => defined $diff,
                                   prezzo => $a->[A_PREZZO] + ($diff // 0),
                                   rango => ($a->[A_TITOLO] eq $titolo ? 2 : 0) + (defined $diff ? 1 : 0) };
            }
        }
    };
    $cerca->(chiavi => $chiave) if length $chiave;
    if (!@candidati && length $chiave) {
        # The key may be in a list that cannot be read.
        return $non_verificata->($segno_elenco) if @mancanti;
        push @avvisi, testo('segno_chiave', $chiave);
    }
    unless (@candidati) {
        if (length $codice) { $cerca->(codici => $codice) }
        elsif (length $titolo) { $cerca->(titoli => $titolo) }
    }
    unless (@candidati) {
        # The article may be in a list that cannot be read.
        return $non_verificata->($segno_elenco) if @mancanti;
        return { %riga, prezzo => undef, iva => 0, verificata => 1, avvisi => [ @avvisi,
            length $codice ? testo('segno_codice', $r->{codice}, cifre($inviato))
                           : testo('segno_articolo', cifre($inviato)) ] };
    }
    my $migliore = (sort { $b <=> $a } map { $_->{rango} } @candidati)[0];
    # A line whose own list cannot be read (or that came without its language while a list
    # cannot be read) is priced from another language's list only when it is wholly an article
    # there, title and variants: its texts are another language's, and a price without its
    # variants' differences, or a mark that blames the customer, would be wrong. Otherwise its
    # price is left unchecked, marked with the cause.
    return $non_verificata->($segno_elenco)
        if $migliore < 3 && @mancanti && (!length $lingua || grep { $_ == $lingua } @mancanti);
    my @pari = grep { $_->{rango} == $migliore } @candidati;
    # The line's own language first among those that match it equally.
    @pari = (grep({ $_->{lingua} == $prima } @pari), grep({ $_->{lingua} != $prima } @pari));
    my %articoli;
    $articoli{ $_->{a}[A_CHIAVE] } //= $_ for @pari;
    my $scelto = $pari[0];
    if (keys %articoli > 1) {
        # Articles the line cannot tell apart, in one language or in several: the shop decides.
        # The posted price is kept only when it is one of theirs.
        my %prezzi;
        $prezzi{ $_->{prezzo} } //= $_ for values %articoli;
        my @diversi = sort { $a->{prezzo} <=> $b->{prezzo} } values %prezzi;
        ($scelto) = (grep({ $_->{prezzo} == $inviato } @diversi), $diversi[-1]);
        push @avvisi, testo('segno_univoca', scalar(keys %articoli),
                            join(', ', map { cifre($_->{prezzo}) } @diversi));
    }
    my ($a, $prezzo) = ($scelto->{a}, $scelto->{prezzo});
    push @avvisi, testo('segno_titolo', qq{"$r->{titolo}"}) unless $a->[A_TITOLO] eq $titolo;
    push @avvisi, testo('segno_varianti') unless $scelto->{trovate};
    push @avvisi, testo('segno_prezzo', cifre($inviato), cifre($prezzo)) if $inviato != $prezzo;
    # The line named as the catalogue names it: by its code, else its title, else its title in
    # the first language that gives it one.
    my $nome = $a->[A_TITOLO];
    unless (length $a->[A_CODICE] || length $nome) {
        for my $n (1 .. $listini->{n}) {
            my ($altro) = grep { length $_->[A_TITOLO] } @{ ($listini->{$n} // {})->{chiavi}{ $a->[A_CHIAVE] } // [] };
            if ($altro) { $nome = $altro->[A_TITOLO]; last }
        }
    }
    return { %riga, codice => $a->[A_CODICE], titolo => $nome, prezzo => $prezzo,
             iva => $a->[A_IVA], avvisi => \@avvisi, verificata => 1 };
}

# The difference the variants of line $r give article $a; undef when they are not the article's.
sub differenza {
    my ($a, $r) = @_;
    for (my $i = A_RIGHE; $i < @$a; $i += 2) {
        return $a->[$i + 1] if $a->[$i] == $r->{n};
    }
    return undef;
}

# The sum of the price differences of the chosen entries, one of every list of the article in
# its order, as the cart writes them ("List: entry, List: entry"); undef when the text is not
# such a choice. A list without a name is shown under the language's word for variants.
sub scegli_varianti {
    my ($testo, $liste, $i, $visti) = @_;
    return length $testo ? undef : 0 if $i == @$liste;
    # Every rest of the text is tried once per list, so no posted text makes this slow.
    $visti //= {};
    return undef if $visti->{ $i . ':' . length $testo }++;
    my $ultima = $i == $#$liste;
    my $nome = $liste->[$i]{nome};
    for my $v (@{ $liste->[$i]{voci} }) {
        my ($voce, $diff) = @$v;
        my $fine = ": $voce";
        my $pos = -1;
        while (($pos = index($testo, $fine, $pos + 1)) >= 0) {
            next if length $nome && substr($testo, 0, $pos) ne $nome;
            my $dopo = substr($testo, $pos + length $fine);
            next unless $ultima ? $dopo eq '' : $dopo =~ s/\A, //;
            my $resto = scegli_varianti($dopo, $liste, $i + 1, $visti);
            return $diff + $resto if defined $resto;
        }
    }
    return undef;
}

# A header line: as it is when it is short plain ASCII holding nothing like an encoded word
# ("=?"), otherwise RFC 2047 encoded words of
# whole UTF-8 characters, every line at most 76 characters, folded with a line break and a blank.
sub intestazione {
    my ($nome, $s) = @_;
    my $riga = "$nome: $s";
    # A text that a mail program would decode as an encoded word of the header's own is encoded
    # itself: the owner reads what the customer typed.
    return $riga unless $s =~ /[^\x20-\x7E]/ || $s =~ /=\?/ || length($riga) > 78;
    my @parole;
    my $pezzo = '';
    my $usati = length($riga) - length($s);
    for my $car (split //, $s) {
        my $b = in_utf8($car);
        # Bytes that fit in one word on a line that already holds $usati characters.
        my $posto = 3 * int((76 - $usati - length('=?UTF-8?B??=')) / 4);
        if (length $pezzo && length($pezzo) + length($b) > $posto) {
            push @parole, '=?UTF-8?B?' . MIME::Base64::encode_base64($pezzo, '') . '?=';
            ($pezzo, $usati) = ('', 1);
        }
        $pezzo .= $b;
    }
    push @parole, '=?UTF-8?B?' . MIME::Base64::encode_base64($pezzo, '') . '?=';
    return "$nome: " . join("\n ", @parole);
}

# Orders one e-mail address may send in a minute: a customer who sends again (an item
# forgotten) is never stopped, a robot cannot fill the shop's mailbox.
use constant MAX_ORDINI_MINUTO => 5;

# True when the customer's address may send one more order in this minute, which is then
# counted. The counts of the minute are kept in a small file of this script's own (see
# file_conteggio), the addresses only as digests; "+tag" forms of an address and its case count as
# the address. Where no such file can be kept every order goes: a shop never loses an order to its
# own guard (the check ?bvverifica=1 tells whether the count is kept).
sub ordine_ammesso {
    my ($email) = @_;
    require Digest::MD5;
    require Fcntl;
    (my $indirizzo = lc $email) =~ s/\A([^+\@]*)\+[^\@]*\@/$1\@/;
    my $chi = Digest::MD5::md5_hex(in_utf8($indirizzo));
    my $minuto = int(time / 60);
    my $fh = file_conteggio() or return 1;
    seek($fh, 0, 0) or return 1;
    my %conta;
    while (my $r = <$fh>) {
        $conta{$2} = $3 if $r =~ /\A([0-9]+)\t([0-9a-f]{32})\t([0-9]{1,9})\n\z/ && $1 == $minuto;
    }
    my $ammesso = ($conta{$chi} // 0) < MAX_ORDINI_MINUTO;
    if ($ammesso) {
        $conta{$chi}++;
        truncate($fh, 0) or return 1;
        seek($fh, 0, 0) or return 1;
        print {$fh} map { "$minuto\t$_\t$conta{$_}\n" } sort keys %conta;
    }
    close $fh;
    return $ammesso;
}

# The file of the counts, open and locked; undef when none can be kept. In the system's folder of
# temporary files, where a web server's user (www-data) can write when this script's folder is
# not its own; its name tells this script (by its path) and the user it runs as from another
# shop's on the same host. A file of that name that is not a plain file of this user's alone (made
# by someone else, a link) is not trusted: then the file beside the script, where it can be kept.
sub file_conteggio {
    require Digest::MD5;
    require File::Spec;
    require Cwd;
    require Fcntl;
    my $script = Cwd::abs_path($0) // $0;
    my $nome = 'bvordini-' . Digest::MD5::md5_hex($script) . "-$>.txt";
    for my $percorso (File::Spec->catfile(File::Spec->tmpdir, $nome), "$CARTELLA/bvordini-minuto.txt") {
        my $fh = file_proprio($percorso) or next;
        return $fh if flock($fh, Fcntl::LOCK_EX());
    }
    return undef;
}

# The file at $percorso opened for reading and writing, made anew for this user alone when there is
# none; undef unless it is a plain file of this user's with no other name and no one else may write.
sub file_proprio {
    my ($percorso) = @_;
    my $modi = Fcntl::O_RDWR() | Fcntl::O_NOFOLLOW() | Fcntl::O_NOCTTY() | Fcntl::O_NONBLOCK();
    my $fh;
    unless (sysopen($fh, $percorso, $modi | Fcntl::O_CREAT() | Fcntl::O_EXCL(), 0600)) {
        return undef unless $!{EEXIST} && sysopen($fh, $percorso, $modi);
    }
    my @s = stat($fh);
    return undef unless @s && -f _ && $s[4] == $> && $s[3] == 1 && !($s[2] & 022);
    binmode $fh;
    return $fh;
}

# The answer to ?bvverifica=1: that this is the shop's order script and whether it can keep the
# count of its orders, for the upload to tell the owner.
sub verifica {
    my $fh = file_conteggio();
    close $fh if $fh;
    binmode STDOUT;
    print "Status: 200 OK\r\nContent-Type: text/plain; charset=UTF-8\r\nX-Content-Type-Options: nosniff\r\n",
          "Cache-Control: no-store\r\n\r\n",
          "orvanta-ordini 1\n", 'limite: ', ($fh ? 'ok' : 'non disponibile'), "\n";
}

# The rest of the body read and thrown away (up to MAX_SCARTO in all), exactly its bytes.
sub scarta_corpo {
    while ($DA_LEGGERE > 0) {
        my $letti = sysread(STDIN, my $blocco, $DA_LEGGERE < 65536 ? $DA_LEGGERE : 65536);
        last unless $letti;
        $DA_LEGGERE -= $letti;
    }
    $DA_LEGGERE = 0;
}

sub spedisci {
    my ($sendmail, $destinatario, $testa, $corpo) = @_;
    my $scrivi = sub {
        my ($fh) = @_;
        binmode $fh;
        print {$fh} $testa, "\n" or die "invio\n";
        # Quoted-printable keeps every body line short whatever the customer wrote; a line that
        # begins with "From " is encoded too, so that no mailbox turns it into ">From ".
        $corpo->(sub {
            my $t = MIME::QuotedPrint::encode_qp(in_utf8(join("\n", @_) . "\n"), "\n");
            $t =~ s/^From /=46rom /mg;
            print {$fh} $t or die "invio\n";
        });
        return 1;
    };
    # The mail is made whole before the mail program starts, and only then becomes its input:
    # whatever stops this script on the way (a host's memory, CPU or time limit), no mail broken
    # off is ever sent. List form: no shell, the recipient is the shop's address alone.
    my $mail = mail_intero($scrivi) or return 0;
    close STDIN;
    open(STDIN, '<&', $mail) or return 0;
    close $mail;
    return system({ $sendmail } $sendmail, '-oi', '--', $destinatario) == 0;
}

# The mail written whole by $scrivi, as a handle to read it from: an anonymous temporary file
# (in TMPDIR, else /tmp), else a pipe that holds it in the system's memory when
# it fits there (up to 1 MB, often 64 KB); undef when it can be in neither. Nothing of it is
# ever held in the script's own memory, which a host's limit counts.
sub mail_intero {
    my ($scrivi) = @_;
    my $scritto = sub {
        my ($fh, $fine) = @_;
        my $ok = eval { $scrivi->($fh) && $fine->() };
        warn "bvorder: $@" if !$ok && $@ && $@ ne "invio\n";
        return $ok;
    };
    if (open(my $file, '+>', undef)) {
        return $file if $scritto->($file, sub { seek($file, 0, 0) });
    }
    pipe(my $uscita, my $entrata) or return undef;
    require Fcntl;
    # The mail program is not running yet: a mail the pipe cannot hold whole fails to be written
    # rather than waiting for a reader.
    eval { fcntl($entrata, Fcntl::F_SETPIPE_SZ(), 1 << 20) };
    my $modo = fcntl($entrata, Fcntl::F_GETFL(), 0);
    return undef unless $modo && fcntl($entrata, Fcntl::F_SETFL(), $modo | Fcntl::O_NONBLOCK());
    return $uscita if $scritto->($entrata, sub { close $entrata });
    warn "bvorder: nessun file temporaneo scrivibile e ordine troppo grande per la memoria di una pipe: non inviato\n";
    return undef;
}

# An address of the form name@domain: the name of dot-separated words (no dot at either end, no
# two together), the domain of at least two labels.
sub email_valida {
    my ($e) = @_;
    return 0 unless defined $e && length($e) <= 254;
    my ($nome) = $e =~ /\A([^\@]*)\@/;
    return 0 unless defined $nome && length($nome) <= 64;
    # A name that holds an encoded word ("=?...?=") is one that mail programs read otherwise.
    return 0 if $e =~ /=\?|\?=/;
    state $parola = qr/[A-Za-z0-9!#\$%&'*+\/=?^_`{|}~-]+/;
    return $e =~ /\A$parola(?:\.$parola)*\@[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?(?:\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)+\z/;
}

sub url_decode {
    my ($s) = @_;
    $s =~ tr/+/ /;
    $s =~ s/%([0-9A-Fa-f]{2})/chr(hex($1))/ge;
    return $s;
}

sub leggi_elenco {
    my ($testo) = @_;
    $testo = decodifica($testo);
    my (%v, $ultimo);
    for my $riga (split /\r?\n|\r/, $testo) {
        if ($riga =~ /\A::(\w+)::(.*)\z/s) {
            $ultimo = $1;
            $v{$ultimo} = $2;
        } elsif (defined $ultimo && length $riga) {
            $v{$ultimo} .= ' ' . $riga;
        }
    }
    return %v;
}

# Bytes read as UTF-8 when they are UTF-8, otherwise as Windows-1252 (text made on Windows), with
# Perl's own functions: no module to load at every request.
use constant CP1252 => [0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030,
                        0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C,
                        0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD,
                        0x017E, 0x0178];
sub decodifica {
    my ($byte) = @_;
    return '' unless defined $byte;
    my $testo = $byte;
    {
        no warnings 'non_unicode';
        # Surrogates and numbers beyond Unicode are no UTF-8, whatever Perl's own form allows.
        return $testo if utf8::decode($testo) && $testo !~ /[\x{D800}-\x{DFFF}\x{110000}-\x{7FFFFFFF}]/;
    }
    ($testo = $byte) =~ s/([\x80-\x9F])/chr CP1252->[ord($1) - 0x80]/ge;
    return $testo;
}

# A text as UTF-8 bytes.
sub in_utf8 {
    my ($testo) = @_;
    utf8::encode($testo);
    return $testo;
}

sub redirigi {
    my $url = $GRAZIE{grazie} // '';
    $url =~ s/\A\s+|\s+\z//g;
    if ($url =~ m{\Ahttps?://[^\s"'<>\\]+\z}i) {
        binmode STDOUT;
        print "Status: 303 See Other\r\nLocation: $url\r\nCache-Control: no-store\r\n\r\n";
        return;
    }
    rispondi('200 OK', pagina($T{intestazione} // '', ''));
}

sub attr {
    my ($s) = @_;
    $s = '' unless defined $s;
    $s =~ s/&/&amp;/g;
    $s =~ s/</&lt;/g;
    $s =~ s/>/&gt;/g;
    $s =~ s/"/&quot;/g;
    $s =~ s/'/&#39;/g;
    return $s;
}

sub pagina {
    my ($titolo, $testo) = @_;
    my $t = attr($titolo);
    my $m = attr($testo);
    my $indietro = attr($T{indietro} // '');
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
        . "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
        . "<title>$t</title>"
        . "<style>body{font-family:system-ui,sans-serif;max-width:36rem;margin:3rem auto;padding:0 1rem;color:#222}"
        . "h1{font-size:1.4rem}a{color:#0b5c7a}</style></head><body>"
        . "<h1>$t</h1><p>$m</p>"
        . "<p><a href=\"javascript:history.back()\">$indietro</a></p></body></html>\n";
}

sub rispondi {
    my ($stato, $html) = @_;
    binmode STDOUT;
    print "Status: $stato\r\n",
          "Content-Type: text/html; charset=UTF-8\r\n",
          "X-Content-Type-Options: nosniff\r\n",
          "Cache-Control: no-store\r\n\r\n",
          in_utf8($html);
}

sub errore {
    my ($stato, $testo) = @_;
    scarta_corpo();
    rispondi($stato, pagina($T{errore} // '', $testo // ''));
}
