#!<<1-perl_path>>
# Order script of the shop: receives the customer's data and the cart from
# the order page and mails them to the shop's own address.
# Only core Perl modules; every request value is treated as plain data.
use strict;
use warnings;
use feature 'unicode_strings';
use Encode ();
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
BV_FINE_CONF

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

    # A mail that cannot be made is reported, never a script that stops without an answer.
    my $mail = eval { componi_mail($negozio_email, \%c, $note, $righe) };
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
        for my $k (qw(codice titolo varianti qta prezzo iva)) {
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
        push @righe, \%r;
    }
    return (\@righe, undef);
}

sub componi_mail {
    my ($indirizzo, $c, $note, $righe) = @_;
    my $negozio = $CONF{negozio} // '';
    $negozio =~ s/\\\@/\@/g;
    $negozio =~ s/[\r\n]+/ /g;
    my $valuta = $CONF{valuta} // '';
    my $ivacompresa = ($CONF{ivacompresa} // '') =~ /1/;

    my $oggetto = join(' - ', grep { length } ($T{oggetto} // ''), $negozio, "$c->{nome} $c->{cognome}");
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
        my ($netto, $imposta) = (0, 0);
        for my $r (@$righe) {
            my $importo = $r->{qta} * $r->{prezzo};
            my $iva_riga = $ivacompresa ? $importo - $importo / (1 + $r->{iva} / 100) : $importo * $r->{iva} / 100;
            $netto += $ivacompresa ? $importo - $iva_riga : $importo;
            $imposta += $iva_riga;
            my $riga = "$r->{qta} x ";
            $riga .= "[$r->{codice}] " if length $r->{codice};
            $riga .= $r->{titolo};
            $riga .= " ($r->{varianti})" if length $r->{varianti};
            $riga .= ' - ' . importo($valuta, $r->{prezzo}) . ' = ' . importo($valuta, $importo);
            $riga .= " (" . ($T{iva} // '') . " $r->{iva}%)" if $r->{iva} > 0;
            push @c, $riga;
        }
        push @c, '';
        # Prices that include VAT at an unknown rate: the total alone.
        push @c, ($T{imponibile} // '') . ': ' . importo($valuta, $netto),
                 ($T{iva} // '') . ': ' . importo($valuta, $imposta)
            unless $ivacompresa && $imposta == 0;
        push @c, ($T{totale} // '') . ': ' . importo($valuta, $netto + $imposta), $T{nota_prezzi} // '';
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

sub importo {
    my ($valuta, $n) = @_;
    my $t = sprintf('%.2f', $n + 0);
    return $valuta =~ /\S/ ? "$valuta$t" : $t;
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
