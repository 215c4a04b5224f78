#!<<1-perl_path>>
# Search script of the shop: reads the search data and the results page
# that the catalogue build writes beside it, and answers one search.
# Only core Perl modules; every request value is treated as plain data.
use strict;
use warnings;
use feature 'unicode_strings';
use Encode ();
use FindBin ();

# Values written by the build. They sit in quoted here-documents so that
# nothing the shop typed can ever be run as Perl code.
my %CONF = leggi_elenco(<<'BV_FINE_CONF');
::negozio::<<1-IDnegozio>>
::maxart::<<1-search_maxart>>
::modo::<<1-java_ANDORsearch>>
::parole::<<1-java_sepsearch>>
BV_FINE_CONF

my %T = leggi_elenco(<<'BV_FINE_TESTI');
::ricerca_vuota::<<4-ricerca_vuota>>
::nessun_risultato::<<4-ricerca_nessun_risultato>>
::precedente::<<4-pagina_precedente>>
::successiva::<<4-pagina_successiva>>
::dati_assenti::<<4-ricerca_non_disponibile>>
BV_FINE_TESTI

# Limits on what a request may ask for.
use constant {
    MAX_RICHIESTA  => 4096,   # bytes of query string or body
    MAX_TESTO      => 300,    # characters of the search text
    MAX_TERMINI    => 10,     # words looked for
    MAX_LUNGHEZZA  => 40,     # characters of one word
    MAX_PAGINA     => 10000,
};

# Characters that the build keeps in the search words of an article.
my $PAROLA = "abcdefghijklmnopqrstuvwxyz0123456789\x{e0}\x{e8}\x{e9}\x{ec}\x{f2}\x{f9}";

main();
exit 0;

sub main {
    my $id = $CONF{negozio} // '';
    if ($id !~ /\A[0-9A-Fa-f]{1,8}(?:_l[234])?\z/) {
        return errore('500 Internal Server Error', $T{dati_assenti});
    }
    my $cartella = $FindBin::Bin;
    my %q = leggi_richiesta();

    my $testo = defined $q{q} ? $q{q} : '';
    $testo = substr($testo, 0, MAX_TESTO) if length($testo) > MAX_TESTO;
    my @termini = termini($testo);

    my $per_pagina = ($CONF{maxart} // '') =~ /\A\s*(\d{1,3})\s*\z/ ? $1 : 10;
    $per_pagina = 10 if $per_pagina < 1;
    $per_pagina = 100 if $per_pagina > 100;
    my $tutti = (($CONF{modo} // '') =~ /\A\s*any\s*\z/i) ? 0 : 1;
    my $intere = (($CONF{parole} // '') =~ /sleft\s*=\s*"#"/) ? 1 : 0;

    my $pagina_ris = leggi_file("$cartella/results$id.htm");
    return errore('503 Service Unavailable', $T{dati_assenti}) unless defined $pagina_ris;

    my @trovati;
    if (@termini) {
        my $dati = leggi_file("$cartella/search$id.csv");
        return errore('503 Service Unavailable', $T{dati_assenti}) unless defined $dati;
        @trovati = cerca($dati, \@termini, $tutti, $intere);
    }

    my $totale = scalar @trovati;
    my $pagine = $totale ? int(($totale + $per_pagina - 1) / $per_pagina) : 1;
    my $n = (defined $q{p} && $q{p} =~ /\A\d{1,5}\z/) ? $q{p} + 0 : 1;
    $n = 1 if $n < 1;
    $n = $pagine if $n > $pagine;
    my @mostra = grep { defined } @trovati[($n - 1) * $per_pagina .. $n * $per_pagina - 1];

    my ($testa, $blocco, $coda) = separa_blocco($pagina_ris);
    my $righe = '';
    for my $art (@mostra) {
        my $r = $blocco;
        $r =~ s/\$arg([1-5])/valore_arg($1, $art)/ge;
        $righe .= $r;
    }

    my $ricerca = join(' ', @termini);
    my $messaggio = !@termini ? $T{ricerca_vuota}
                  : !$totale  ? $T{nessun_risultato}
                  : '';
    my %segnaposto = (
        bvtrovati   => $totale,
        bvricerca   => attr($ricerca),
        bvmessaggio => testo_html($messaggio // ''),
        bvpagine    => navigazione($ricerca, $n, $pagine),
    );
    for my $parte ($testa, $coda) {
        $parte =~ s/\$(bvtrovati|bvricerca|bvmessaggio|bvpagine)\b/$segnaposto{$1}/g;
    }
    rispondi('200 OK', $testa . $righe . $coda);
}

# Reads "::name::value" lines; a line without the mark continues the value.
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

sub leggi_file {
    my ($percorso) = @_;
    open(my $fh, '<:raw', $percorso) or return undef;
    local $/;
    my $dati = <$fh>;
    close $fh;
    $dati = '' unless defined $dati;
    $dati =~ s/\A\xEF\xBB\xBF//;
    return decodifica($dati);
}

sub leggi_richiesta {
    my $grezzo = '';
    my $metodo = uc($ENV{REQUEST_METHOD} // 'GET');
    if ($metodo eq 'POST') {
        my $len = $ENV{CONTENT_LENGTH} // 0;
        $len = 0 unless $len =~ /\A\d{1,9}\z/;
        $len = MAX_RICHIESTA if $len > MAX_RICHIESTA;
        binmode STDIN;
        read(STDIN, $grezzo, $len) if $len;
    } else {
        $grezzo = $ENV{QUERY_STRING} // '';
    }
    $grezzo = substr($grezzo, 0, MAX_RICHIESTA);
    my %q;
    my $contati = 0;
    for my $coppia (split /[&;]/, $grezzo) {
        last if ++$contati > 20;
        my ($k, $v) = split /=/, $coppia, 2;
        next unless defined $k && length $k;
        $k = decodifica(url_decode($k));
        $v = decodifica(url_decode($v // ''));
        $q{$k} = $v unless exists $q{$k};
    }
    return %q;
}

sub url_decode {
    my ($s) = @_;
    $s =~ tr/+/ /;
    $s =~ s/%([0-9A-Fa-f]{2})/chr(hex($1))/ge;
    return $s;
}

# The words of the search text, reduced as the build reduces article texts.
sub termini {
    my ($testo) = @_;
    my (@t, %visto);
    for my $w (split /\s+/, lc $testo) {
        my $pulita = join '', grep { index($PAROLA, $_) >= 0 } split //, $w;
        next unless length $pulita;
        $pulita = substr($pulita, 0, MAX_LUNGHEZZA);
        next if $visto{$pulita}++;
        push @t, $pulita;
        last if @t >= MAX_TERMINI;
    }
    return @t;
}

# Matching is by plain substring search: no search text is ever a pattern.
sub cerca {
    my ($dati, $termini, $tutti, $intere) = @_;
    my @record = leggi_csv($dati);
    my $testata = shift @record or return;
    my %col;
    @col{map { lc } @$testata} = (0 .. $#$testata);
    my @nomi = qw(pagina codice titolo sottotitolo immagine ricerca);
    for my $i (0 .. $#nomi) { $col{$nomi[$i]} //= $i }
    my @cerca = map { $intere ? "#$_#" : $_ } @$termini;
    my @ris;
    for my $r (@record) {
        my $parole = $r->[$col{ricerca}] // '';
        next unless length $parole;
        my $trovate = grep { index($parole, $_) >= 0 } @cerca;
        next unless $tutti ? $trovate == @cerca : $trovate > 0;
        push @ris, { map { $_ => ($r->[$col{$_}] // '') } @nomi };
    }
    return @ris;
}

# Comma-separated records; quoted fields may hold commas, quotes and line ends.
sub leggi_csv {
    my ($testo) = @_;
    my (@record, @campi);
    my $len = length $testo;
    pos($testo) = 0;
    while (pos($testo) < $len) {
        my $prima = pos($testo);
        # Only simple repeats: a group repeated over a long field meets Perl's recursion limit.
        if ($testo =~ /\G"([^"]*)"/gc) {
            my $campo = $1;
            # A doubled quote: the field goes on after it.
            $campo .= "\"$1" while $testo =~ /\G"([^"]*)"/gc;
            push @campi, $campo;
        } else {
            $testo =~ /\G([^",\r\n]*)/gc;
            push @campi, $1;
        }
        next if $testo =~ /\G,/gc;
        $testo =~ /\G(?:\r\n|\r|\n)?/gc;
        push @record, [@campi] if @campi > 1 || length $campi[0];
        @campi = ();
        # A stray quote: skip it rather than stop.
        pos($testo) = $prima + 1 if pos($testo) == $prima;
    }
    push @campi, '' if @campi && substr($testo, -1) eq ',';
    push @record, [@campi] if @campi > 1 || (@campi && length $campi[0]);
    return @record;
}

sub separa_blocco {
    my ($testo) = @_;
    return ($testo, '', '') unless $testo =~ /<bv_start>/i;
    my ($inizio, $dopo_inizio) = ($-[0], $+[0]);
    my $prima = substr($testo, 0, $inizio);
    my $resto = substr($testo, $dopo_inizio);
    return ($prima, '', '') unless $resto =~ /<bv_end>/i;
    my ($fine, $dopo_fine) = ($-[0], $+[0]);
    return ($prima, substr($resto, 0, $fine), substr($resto, $dopo_fine));
}

sub valore_arg {
    my ($n, $art) = @_;
    return attr(link_sicuro($art->{pagina})) if $n == 1;
    return testo_html($art->{codice})        if $n == 2;
    return testo_html($art->{titolo})        if $n == 3;
    return testo_html($art->{sottotitolo})   if $n == 4;
    return immagine($art->{immagine}, $art->{titolo});
}

# Only web addresses and relative links; anything else becomes "#".
sub link_sicuro {
    my ($u) = @_;
    $u =~ s/\A\s+|\s+\z//g;
    return $u if $u =~ m{\Ahttps?://[^\s"'<>\\]+\z}i;
    return $u if $u =~ m{\A[A-Za-z0-9_./#%?=&~-]+\z} && $u !~ m{\A[^/#?]*:};
    return '#';
}

# The picture is written again from its address and size only.
sub immagine {
    my ($tag, $alt) = @_;
    return '' unless defined $tag && $tag =~ /\bsrc\s*=\s*"([^"]*)"/i;
    my $src = link_sicuro($1);
    return '' if $src eq '#';
    my $html = '<img src="' . attr($src) . '"';
    $html .= qq{ width="$1"}  if $tag =~ /\bwidth\s*=\s*"(\d{1,4})"/i;
    $html .= qq{ height="$1"} if $tag =~ /\bheight\s*=\s*"(\d{1,4})"/i;
    return $html . ' alt="' . attr(togli_tag($alt)) . '" loading="lazy">';
}

sub togli_tag {
    my ($s) = @_;
    $s = '' unless defined $s;
    $s =~ s/<[^>]*>//g;
    return $s;
}

sub navigazione {
    my ($ricerca, $n, $pagine) = @_;
    return '' if $pagine < 2;
    my $base = '?q=' . url_encode($ricerca) . '&amp;p=';
    my @voci;
    push @voci, '<a href="' . $base . ($n - 1) . '" rel="prev">' . testo_html($T{precedente} // '') . '</a>' if $n > 1;
    for my $i (1 .. $pagine) {
        push @voci, $i == $n ? qq{<strong aria-current="page">$i</strong>} : qq{<a href="$base$i">$i</a>};
    }
    push @voci, '<a href="' . $base . ($n + 1) . '" rel="next">' . testo_html($T{successiva} // '') . '</a>' if $n < $pagine;
    return '<nav class="bv-pagine">' . join(' ', @voci) . '</nav>';
}

sub url_encode {
    my ($s) = @_;
    $s = Encode::encode('UTF-8', $s);
    $s =~ s/([^A-Za-z0-9_.~-])/sprintf('%%%02X', ord $1)/ge;
    return $s;
}

# Text for HTML: markup is shown as text; character references are kept.
sub testo_html {
    my ($s) = @_;
    $s = '' unless defined $s;
    $s =~ s/&(?!(?:[A-Za-z][A-Za-z0-9]{1,31}|#[0-9]{1,7}|#[xX][0-9A-Fa-f]{1,6});)/&amp;/g;
    $s =~ s/</&lt;/g;
    $s =~ s/>/&gt;/g;
    $s =~ s/"/&quot;/g;
    $s =~ s/'/&#39;/g;
    return $s;
}

# Text for an attribute value: every special character escaped.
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
    my $t = testo_html($testo // '');
    rispondi($stato, "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
        . "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
        . "<title>$t</title></head><body><p>$t</p>"
        . "<p><a href=\"javascript:history.back()\">&larr;</a></p></body></html>\n");
}
