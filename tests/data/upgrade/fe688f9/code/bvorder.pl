#!<<1-perl_path>>
# Order script of the shop: receives the customer's data and the cart from
# the order page and mails them to the shop's own address, every line priced
# from the price list the build leaves beside this script.
# Only core Perl modules; every request value is treated as plain data.
use strict;
use warnings;
use feature qw(unicode_strings state);
use Encode ();
use MIME::Base64 ();
use MIME::QuotedPrint ();
use FindBin ();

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

use constant {
    MAX_CORPO  => 65536,   # bytes of the posted form
    MAX_CAMPI  => 800,     # fields of the posted form
    MAX_RIGHE  => 100,     # cart lines
};

# Customer fields: name => [maximum length, required]. All are one line
# except the note.
my @CAMPI = (
    [nome      => 80,  1], [cognome  => 80, 1], [azienda  => 120, 0],
    [codfisc   => 32,  0], [indirizzo => 160, 1], [cap     => 16,  1],
    [citta     => 80,  1], [provincia => 40, 0], [nazione  => 60,  0],
    [telefono  => 40,  0], [email    => 254, 1], [pagamento => 80, 0],
);
my $MAX_NOTE = 4000;

main();
exit 0;

sub main {
    my $metodo = uc($ENV{REQUEST_METHOD} // '');
    return errore('405 Method Not Allowed', $T{metodo}) unless $metodo eq 'POST';

    my $negozio_email = $CONF{email} // '';
    $negozio_email =~ s/\A\s+|\s+\z//g;
    my $sendmail = (split ' ', $CONF{sendmail} // '')[0] // '';
    return errore('500 Internal Server Error', $T{configurazione})
        unless email_valida($negozio_email)
            && $sendmail =~ m{\A/[A-Za-z0-9_./+-]+\z} && -x $sendmail;

    my $len = $ENV{CONTENT_LENGTH} // '';
    return errore('411 Length Required', $T{grande}) unless $len =~ /\A\d{1,9}\z/;
    return errore('413 Payload Too Large', $T{grande}) if $len > MAX_CORPO;
    binmode STDIN;
    my $corpo = '';
    while (length($corpo) < $len) {
        my $letti = read(STDIN, $corpo, $len - length($corpo), length($corpo));
        last unless $letti;
    }
    my $f = leggi_modulo($corpo) or return errore('400 Bad Request', $T{grande});

    # A robot fills the hidden field: answer as if all went well.
    return redirigi() if length($f->{sito_web} // '');

    my %c;
    for my $campo (@CAMPI) {
        my ($nome, $max, $obbligatorio) = @$campo;
        my $v = $f->{$nome} // '';
        return errore('400 Bad Request', $T{caratteri}) if $v =~ /[\r\n\x00-\x08\x0B\x0C\x0E-\x1F\x7F]/;
        $v =~ s/\A\s+|\s+\z//g;
        return errore('400 Bad Request', $T{lungo}) if length($v) > $max;
        return errore('400 Bad Request', $T{obbligatori}) if $obbligatorio && !length $v;
        $c{$nome} = $v;
    }
    return errore('400 Bad Request', $T{email_errata}) unless email_valida($c{email});
    my $note = $f->{note} // '';
    $note =~ s/\r\n?/\n/g;
    $note =~ s/[\x00-\x08\x0B\x0C\x0E-\x1F\x7F]//g;
    return errore('400 Bad Request', $T{lungo}) if length($note) > $MAX_NOTE;
    return errore('400 Bad Request', $T{privacy}) unless ($f->{privacy} // '') =~ /\A(?:1|on|si|yes)\z/i;

    my ($righe, $err) = leggi_righe($f);
    return errore('400 Bad Request', $err) if $err;
    return errore('400 Bad Request', $T{vuoto}) unless @$righe || $note =~ /\S/;

    # A mail that cannot be made is reported, never a script that stops without an answer. Nothing
    # that goes wrong in the price check stops an order: it goes with the browser's prices.
    my $mail = eval { componi_mail($negozio_email, \%c, $note, $righe, 1) };
    unless (defined $mail) {
        warn "bvorder: prezzi non verificati: $@" if $@;
        $mail = eval { componi_mail($negozio_email, \%c, $note, $righe, 0) };
    }
    return errore('500 Internal Server Error', $T{invio}) unless defined $mail;
    return errore('500 Internal Server Error', $T{invio}) unless spedisci($sendmail, $negozio_email, $mail);
    redirigi();
}

sub leggi_righe {
    my ($f) = @_;
    my $n = $f->{righe} // 0;
    return ([], $T{righe}) unless $n =~ /\A\d{1,4}\z/ && $n <= MAX_RIGHE;
    my @righe;
    for my $i (1 .. $n) {
        my %r;
        for my $k (qw(codice titolo varianti qta prezzo iva lingua)) {
            my $v = $f->{"art_${k}_$i"} // '';
            return ([], $T{caratteri}) if $v =~ /[\x00-\x1F\x7F]/;
            $v =~ s/\A\s+|\s+\z//g;
            $r{$k} = $v;
        }
        return ([], $T{lungo}) if length($r{codice}) > 60 || length($r{titolo}) > 300 || length($r{varianti}) > 500;
        return ([], $T{righe}) unless length $r{titolo} || length $r{codice};
        return ([], $T{righe}) unless $r{qta} =~ /\A\d{1,4}\z/ && $r{qta} >= 1;
        return ([], $T{righe}) unless $r{prezzo} =~ /\A\d{1,9}(?:\.\d{1,4})?\z/;
        $r{iva} = 0 unless length $r{iva};
        return ([], $T{righe}) unless $r{iva} =~ /\A\d{1,2}(?:\.\d{1,2})?\z/;
        # The language the line was added in; carts made before it was kept post none.
        $r{lingua} = '' unless $r{lingua} =~ /\A[1-4]\z/;
        push @righe, \%r;
    }
    return (\@righe, undef);
}

sub componi_mail {
    my ($indirizzo, $c, $note, $righe, $verifica) = @_;
    my $negozio = $CONF{negozio} // '';
    $negozio =~ s/\\\@/\@/g;
    $negozio =~ s/[\r\n]+/ /g;
    my $valuta = $CONF{valuta} // '';
    my $ivacompresa = ($CONF{ivacompresa} // '') =~ /1/;

    # Every line priced from the catalogue's list of its language; the browser's prices are only
    # compared. Without the check every line keeps the browser's figures.
    my $listini = $verifica ? listini() : undef;
    my @voci = map { prezza_riga($listini, $_) } @$righe;
    my $non_verificate = grep { !$_->{verificata} } @voci;
    my $da_verificare = $non_verificate || grep { @{ $_->{avvisi} } } @voci;

    my $oggetto = join(' - ', grep { length } ($T{oggetto} // ''), $negozio, "$c->{nome} $c->{cognome}");
    $oggetto .= ' - PREZZI DA VERIFICARE' if @$righe && $da_verificare;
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

    my @c = ($T{intestazione} // '', '', "== " . ($T{cliente} // '') . " ==");
    for my $campo (@CAMPI) {
        my $k = $campo->[0];
        push @c, sprintf('%s: %s', $T{$k} // $k, $c->{$k}) if length $c->{$k};
    }
    if (@$righe) {
        push @c, '', "== " . ($T{articoli} // '') . " ==";
        # Amounts in whole cents; the VAT of every rate from the sum of its lines.
        my ($lordo, $esclusi, %per_aliquota) = (0, 0);
        for my $v (@voci) {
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
            push @c, $riga, map { "   ATTENZIONE: $_" } @{ $v->{avvisi} };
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
        push @c, "ATTENZIONE: $esclusi " . ($esclusi == 1 ? 'riga non compresa' : 'righe non comprese')
               . ' nel totale: articolo assente dal catalogo.' if $esclusi;
        if ($non_verificate < @voci) {
            push @c, 'Importi calcolati con i prezzi del catalogo pubblicato.';
            push @c, "ATTENZIONE: l'ordine contiene righe diverse dal catalogo: verificarle prima di confermare."
                if grep { $_->{verificata} && @{ $_->{avvisi} } } @voci;
        }
        if ($non_verificate) {
            push @c, "ATTENZIONE: non \x{e8} stato possibile verificare i prezzi con il catalogo "
                   . "(elenco dei prezzi assente o illeggibile sul server): "
                   . ($non_verificate == @voci ? 'importi come inviati dal browser.'
                                               : 'le righe segnate hanno gli importi inviati dal browser.'),
                 $T{nota_prezzi} // '';
        }
    }
    if ($note =~ /\S/) {
        push @c, '', "== " . ($T{note} // '') . " ==", $note;
    }
    my $conferma = testo_conferma();
    if (length $conferma) {
        my $firma = testo_perl($CONF{firma} // '');
        $firma =~ s/\r\n?/\n/g;
        push @c, '', '-' x 40, $T{risposta} // '', '', $conferma, ($firma =~ /\S/ ? ('', $firma) : ());
    }
    # Quoted-printable keeps every body line short whatever the customer wrote.
    my $corpo = MIME::QuotedPrint::encode_qp(Encode::encode('UTF-8', join("\n", @c) . "\n"), "\n");
    return join("\n", @testa) . "\n\n" . $corpo;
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
    1 while $intera =~ s/^(\d+)(\d{3})/$1\x00$2/;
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
        my ($dec) = $NOTAZIONE =~ /\bvar\s+PutDec\s*=\s*(\d)\s*;/;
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
    return undef unless defined $t && $t =~ /\A(-?)(\d{1,9})(?:\.(\d{1,4}))?\z/;
    my ($meno, $intera, $dec) = ($1, $2, ($3 // '') . '0000');
    my $c = $intera * 100 + substr($dec, 0, 2) + (substr($dec, 2, 1) >= 5 ? 1 : 0);
    return $meno ? -$c : $c;
}

# A text as the pages show it to the cart: blanks run together (the blanks of the pages' scripts).
sub visto {
    my ($t) = @_;
    state $bianchi = qr/[\t\n\x{0B}\f\r \x{A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000}\x{FEFF}]+/;
    $t = '' unless defined $t;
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

# The price lists of every language of the shop, read once: {numero => list or undef, propria =>
# the number of this script's language}.
sub listini {
    my ($codice, $propria) = codice_sito();
    my %l = (propria => $propria // 1);
    return \%l unless defined $codice;
    for my $n (1 .. 4) {
        my $percorso = "$FindBin::Bin/prezzi$codice" . ($n > 1 ? "_l$n" : '') . '.csv';
        $l{$n} = eval { leggi_prezzi($percorso) };
        warn "bvorder: $percorso: $@" if $@;
    }
    return \%l;
}

# One language's price list made by the build ("prezzi", site code, ".csv"): for every article
# on its pages its code, title, price and VAT rate and its variant lists with their price
# differences. Undef when there is none or it cannot be read whole.
sub leggi_prezzi {
    my ($percorso) = @_;
    open(my $fh, '<:raw', $percorso) or return undef;
    my $testa = <$fh>;
    return undef unless defined $testa && $testa =~ /\Aprezzi\t1\r?\n\z/;
    my (%codici, %titoli, $articolo);
    while (my $riga = <$fh>) {
        $riga =~ s/\r?\n\z//;
        my @f = split /\t/, decodifica($riga), -1;
        my $tipo = shift(@f) // '';
        if ($tipo eq 'A') {
            return undef unless @f == 4;
            my ($codice, $titolo, $prezzo, $iva) = (visto($f[0]), visto($f[1]), centesimi($f[2]), $f[3]);
            return undef unless defined $prezzo && $iva =~ /\A\d{1,3}(?:\.\d{1,4})?\z/;
            # An article without a code is known by its title.
            $articolo = { codice => $codice, titolo => $titolo, prezzo => $prezzo, iva => $iva + 0,
                          varianti => [] };
            if (length $codice) {
                push @{ $codici{$codice} }, $articolo;
            } else {
                push @{ $titoli{$titolo} }, $articolo;
            }
        } elsif ($tipo eq 'V') {
            return undef unless $articolo && @f >= 3 && @f % 2;
            my $nome = visto(shift @f);
            my @voci;
            while (@f) {
                my ($voce, $diff) = (visto(shift @f), centesimi(shift @f));
                return undef unless defined $diff;
                push @voci, [$voce, $diff];
            }
            push @{ $articolo->{varianti} }, { nome => $nome, voci => \@voci };
        } else {
            return undef;
        }
    }
    close $fh or return undef;
    return { codici => \%codici, titoli => \%titoli };
}

# A cart line priced from the lists: {riga, codice and titolo as the catalogue names it, prezzo
# (cents, undef for an article the list does not hold), iva, avvisi, verificata}. A line keeps
# the browser's figures when no list of its language can be read.
sub prezza_riga {
    my ($listini, $r) = @_;
    my $inviato = centesimi($r->{prezzo});
    my %riga = (riga => $r, codice => $r->{codice}, titolo => $r->{titolo}, avvisi => []);
    # The list of the line's language; a line of a cart kept before the language was, in every
    # list, this script's own first.
    my @lingue;
    if ($listini) {
        my $p = $listini->{propria};
        @lingue = length $r->{lingua} ? ($r->{lingua}) : ($p, grep { $_ != $p } 1 .. 4);
        @lingue = grep { $listini->{$_} } @lingue;
    }
    unless (@lingue) {
        # Marked when other lines could be checked; without any list the mail says it once.
        my @avvisi = $listini && grep({ $listini->{$_} } 1 .. 4)
            ? ('prezzo inviato non verificato: elenco dei prezzi della sua lingua assente o illeggibile sul server')
            : ();
        return { %riga, prezzo => $inviato, iva => $r->{iva}, verificata => 0, avvisi => \@avvisi };
    }

    my ($codice, $titolo) = (visto($r->{codice}), visto($r->{titolo}));
    my @candidati = map {
        length $codice ? @{ $listini->{$_}{codici}{$codice} // [] }
                       : @{ $listini->{$_}{titoli}{$titolo} // [] }
    } @lingue;
    unless (@candidati) {
        return { %riga, prezzo => undef, iva => 0, verificata => 1, avvisi => [
            (length $codice ? "codice articolo $r->{codice} assente dal catalogo"
                            : 'articolo assente dal catalogo')
            . ', prezzo inviato ' . cifre($inviato) . ' non verificato' ] };
    }
    # The same code may stand for several articles: the one whose title, variants and price
    # match, in this order.
    my ($scelto, $prezzo, $trovate, $migliore);
    for my $a (@candidati) {
        my $diff = scegli_varianti(visto($r->{varianti}), $a->{varianti}, 0);
        my $p = $a->{prezzo} + ($diff // 0);
        my $rango = ($a->{titolo} eq $titolo ? 4 : 0) + (defined $diff ? 2 : 0) + ($p == $inviato ? 1 : 0);
        ($scelto, $prezzo, $trovate, $migliore) = ($a, $p, defined $diff, $rango)
            if !$scelto || $rango > $migliore;
        last if $rango == 7;
    }
    my @avvisi;
    push @avvisi, "titolo inviato \"$r->{titolo}\" diverso dal titolo del catalogo"
        unless $scelto->{titolo} eq $titolo;
    push @avvisi, 'varianti non riconosciute nel catalogo, prezzo senza supplementi delle varianti'
        unless $trovate;
    push @avvisi, 'prezzo inviato ' . cifre($inviato) . ' diverso dal prezzo del catalogo ' . cifre($prezzo)
        if $inviato != $prezzo;
    # The line named as the catalogue names it.
    return { %riga, codice => $scelto->{codice}, titolo => $scelto->{titolo}, prezzo => $prezzo,
             iva => $scelto->{iva}, avvisi => \@avvisi, verificata => 1 };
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

# A header line: as it is when it is short plain ASCII, otherwise RFC 2047 encoded words of
# whole UTF-8 characters, every line at most 76 characters, folded with a line break and a blank.
sub intestazione {
    my ($nome, $s) = @_;
    my $riga = "$nome: $s";
    return $riga unless $s =~ /[^\x20-\x7E]/ || length($riga) > 78;
    my @parole;
    my $pezzo = '';
    my $usati = length($riga) - length($s);
    for my $car (split //, $s) {
        my $b = Encode::encode('UTF-8', $car);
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

sub spedisci {
    my ($sendmail, $destinatario, $mail) = @_;
    # List form: no shell; the recipient is the shop's address alone.
    my $pid = open(my $m, '|-', $sendmail, '-oi', '--', $destinatario);
    return 0 unless $pid;
    binmode $m;
    print {$m} $mail;
    return close($m) && $? == 0;
}

sub email_valida {
    my ($e) = @_;
    return 0 unless defined $e && length($e) <= 254;
    return $e =~ /\A[A-Za-z0-9.!#\$%&'*+\/=?^_`{|}~-]{1,64}\@[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?(?:\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)+\z/;
}

sub leggi_modulo {
    my ($corpo) = @_;
    my %f;
    my @coppie = split /&/, $corpo;
    return undef if @coppie > MAX_CAMPI;
    for my $coppia (@coppie) {
        my ($k, $v) = split /=/, $coppia, 2;
        next unless defined $k && length $k;
        $k = decodifica(url_decode($k));
        next unless $k =~ /\A[A-Za-z0-9_]{1,40}\z/;
        $f{$k} = decodifica(url_decode($v // '')) unless exists $f{$k};
    }
    return \%f;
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

sub decodifica {
    my ($byte) = @_;
    return '' unless defined $byte;
    my $copia = $byte;
    my $testo = eval { Encode::decode('UTF-8', $copia, Encode::FB_CROAK) };
    return defined $testo ? $testo : Encode::decode('cp1252', $byte);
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
          Encode::encode('UTF-8', $html);
}

sub errore {
    my ($stato, $testo) = @_;
    rispondi($stato, pagina($T{errore} // '', $testo // ''));
}
