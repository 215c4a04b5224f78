#!<<1-perl_path>>
# Search script of the shop: reads the search data and the results page
# that the catalogue build writes beside it, and answers one search.
# Only core Perl modules; every request value is treated as plain data.
use strict;
use warnings;
use feature 'unicode_strings';

# The folder of this script, where the build leaves its data: the web server starts it by its
# path (or, without one, in its folder). No module is loaded for it at every request.
my $CARTELLA = $0 =~ m{\A(.*)/}s ? $1 : '.';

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
    MAX_CORPO      => 2097152,  # bytes of a posted body answered at all
    MAX_SCARTO     => 33554432, # bytes of a body read before the answer
};

# Characters that the build keeps in the search words of an article.
my $PAROLA = "abcdefghijklmnopqrstuvwxyz0123456789\x{e0}\x{e8}\x{e9}\x{ec}\x{f2}\x{f9}";

# The fields of a line of the search data, in the order the build writes them.
my @NOMI = qw(pagina codice titolo sottotitolo immagine ricerca);

main();
exit 0;

sub main {
    # The request first: its body is read before any answer.
    my ($q, $troppo) = leggi_richiesta();
    my %q = %$q;
    my $id = $CONF{negozio} // '';
    if ($id !~ /\A[0-9A-Fa-f]{1,8}(?:_l[234])?\z/) {
        return errore('500 Internal Server Error', $T{dati_assenti});
    }
    return errore('413 Payload Too Large', 'Richiesta troppo grande.') if $troppo;
    my $cartella = $CARTELLA;

    my $testo = defined $q{q} ? $q{q} : '';
    $testo = substr($testo, 0, MAX_TESTO) if length($testo) > MAX_TESTO;
    my @termini = termini($testo);

    my $per_pagina = ($CONF{maxart} // '') =~ /\A\s*([0-9]{1,3})\s*\z/ ? $1 : 10;
    $per_pagina = 10 if $per_pagina < 1;
    $per_pagina = 100 if $per_pagina > 100;
    my $tutti = (($CONF{modo} // '') =~ /\A\s*any\s*\z/i) ? 0 : 1;
    my $intere = (($CONF{parole} // '') =~ /sleft\s*=\s*"#"/) ? 1 : 0;

    my $pagina_ris = leggi_file("$cartella/results$id.htm");
    return errore('503 Service Unavailable', $T{dati_assenti}) unless defined $pagina_ris;

    # ASCII digits only: a digit of another script is no page number.
    my $n = (defined $q{p} && $q{p} =~ /\A[0-9]{1,5}\z/) ? $q{p} + 0 : 1;
    $n = 1 if $n < 1;
    my ($totale, @mostra) = (0);
    if (@termini) {
        my $trovati = cerca("$cartella/search$id.csv", \@termini, $tutti, $intere, $n, $per_pagina);
        return errore('503 Service Unavailable', $T{dati_assenti}) unless $trovati;
        ($totale, $n, @mostra) = @$trovati;
    }
    my $pagine = $totale ? int(($totale + $per_pagina - 1) / $per_pagina) : 1;
    $n = 1 if $n > $pagine;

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

# A text of Latin-1 letters as Windows-1252 bytes.
sub latin1 {
    my ($testo) = @_;
    utf8::downgrade($testo);
    return $testo;
}

# A text as UTF-8 bytes.
sub in_utf8 {
    my ($testo) = @_;
    utf8::encode($testo);
    return $testo;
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

# The request's fields, and whether its body was more than is answered. A posted body is read
# whole (up to MAX_SCARTO) before the answer: a web server that hands it on as the script reads it
# (Apache's mod_cgid) resets the connection of one left unread; only its first MAX_RICHIESTA
# bytes are taken.
sub leggi_richiesta {
    my $grezzo = '';
    my $troppo = 0;
    my $metodo = uc($ENV{REQUEST_METHOD} // 'GET');
    if ($metodo eq 'POST') {
        my $len = $ENV{CONTENT_LENGTH} // 0;
        $len = MAX_SCARTO + 1 if $len =~ /\A\d{10,}\z/;
        $len = 0 unless $len =~ /\A\d{1,10}\z/;
        $troppo = $len > MAX_CORPO;
        my $resto = $len > MAX_SCARTO ? MAX_SCARTO : $len;
        binmode STDIN;
        while ($resto > 0) {
            my $letti = sysread(STDIN, my $blocco, $resto < 65536 ? $resto : 65536);
            last unless $letti;
            $resto -= $letti;
            $grezzo .= substr($blocco, 0, MAX_RICHIESTA - length $grezzo) if length($grezzo) < MAX_RICHIESTA;
        }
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
    return (\%q, $troppo);
}

sub url_decode {
    my ($s) = @_;
    $s =~ tr/+/ /;
    $s =~ s/%([0-9A-Fa-f]{2})/chr(hex($1))/ge;
    return $s;
}

# True when the words (bytes) hold the terms, all of them or any: each term as UTF-8 or as
# Windows-1252 bytes.
sub corrisponde {
    my ($parole, $forme, $tutti) = @_;
    my $presenti = 0;
    for my $f (@$forme) {
        $presenti++ if index($parole, $f->[0]) >= 0 || index($parole, $f->[1]) >= 0;
    }
    return $tutti ? $presenti == @$forme : $presenti;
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
# The articles whose words hold the terms (all of them, or any), in the order of the data:
# [how many, the page shown, the articles of that page]; the page asked for, or the last one
# when there are fewer. The data is read in blocks and only the lines that hold a term are looked
# at, their words as bytes, and only the shown ones are read again and taken apart, so that
# neither time nor memory grow with the catalogue beyond one reading of the file. Undef when the
# data cannot be read.
sub cerca {
    my ($percorso, $termini, $tutti, $intere, $pagina, $per_pagina) = @_;
    # The word index is only ever a shortcut: whatever goes wrong with it, the data is read.
    my $da_indice = eval { cerca_indice($percorso, $termini, $tutti, $intere, $pagina, $per_pagina) };
    return $da_indice if $da_indice;
    open(my $fh, '<:raw', $percorso) or return undef;
    my @cerca = map { $intere ? "#$_#" : $_ } @$termini;
    my ($col, $totale, @scelte) = (undef, 0);
    my ($da, $a) = (($pagina - 1) * $per_pagina, $pagina * $per_pagina);
    my $colonne = sub {
        my ($testata) = @_;
        # The mark that ends the head line names the data for its index; no line has that field.
        pop @$testata if @$testata > @NOMI && $testata->[-1] =~ /\Amarca:[0-9a-f]{16}\z/;
        my %c;
        @c{ map { lc } @$testata } = (0 .. $#$testata);
        for my $i (0 .. $#NOMI) { $c{ $NOMI[$i] } //= $i }
        return \%c;
    };

    # Each term as the data's bytes hold it: UTF-8, or Windows-1252 for data made on Windows. The
    # words hold only letters, digits and "#", so either form is found only where the term is.
    my @forme = map { [ in_utf8($_), latin1($_) ] } @cerca;
    my %vista;
    my $alternative = join '|', map { quotemeta } grep { !$vista{$_}++ } sort map { @$_ } @forme;
    my $termine = qr/$alternative/;
    # One term, in the words, the last field of the data the build writes, never quoted: a line
    # that holds it there is found by the pattern alone, which reads the rest of the line once.
    # Lines end in LF, CR LF or CR, as a server's text transfer leaves them.
    my $riga_con_termine = qr/(?:$alternative)[^,"\r\n]*+[\r\n]/;
    my ($blocco, $ultima, $veloce, $inizio_blocco) = ('', 0, 0, 0);
    my $inizio_riga = sub {
        my ($dove) = @_;
        my ($n, $r) = (rindex($blocco, "\n", $dove), rindex($blocco, "\r", $dove));
        return ($n > $r ? $n : $r) + 1;
    };
    my $prendi = sub {
        my ($inizio, $fine) = @_;
        # A quoted field across lines (never in the data the build writes) makes a line of an odd
        # number of quotes: such data is read whole, field by field.
        die "righe\n" if (substr($blocco, $inizio, $fine - $inizio) =~ tr/"//) % 2;
        push @scelte, [$inizio_blocco + $inizio, $fine - $inizio];
    };
    my $letta = eval {
        while (1) {
            my $letti = read($fh, $blocco, 1 << 18, length $blocco);
            return undef unless defined $letti;
            my $fine_dati = !$letti;
            $blocco .= "\n" if $fine_dati && length $blocco && $blocco !~ /[\r\n]\z/;
            my $fino = $inizio_riga->(length $blocco);
            next if $fino <= 0 && !$fine_dati;
            unless ($col) {
                # The head line, after a byte order mark, says which field is which.
                my $prima = length $blocco;
                $blocco =~ s/\A[\r\n]*(?:\xEF\xBB\xBF)?[\r\n]*//;
                next unless $blocco =~ /[\r\n]/ || $fine_dati;
                my ($testata) = leggi_csv(decodifica($blocco =~ /\A([^\r\n]*)/ ? $1 : ''));
                $testata //= [];
                $col = $colonne->($testata);
                $ultima = $col->{ricerca} == $#$testata;
                $veloce = @cerca == 1 && $ultima;
                $blocco =~ s/\A[^\r\n]*//;
                $inizio_blocco += $prima - length $blocco;
                $fino = $inizio_riga->(length $blocco);
            }
            pos($blocco) = 0;
            if ($veloce) {
                # The page's lines one by one, then the others only counted.
                while ($totale < $a && $blocco =~ /$riga_con_termine/g) {
                    $prendi->($inizio_riga->($-[0]), $+[0] - 1) if $totale >= $da;
                    $totale++;
                }
                if ($totale >= $a) {
                    my $da_qui = pos($blocco) // 0;
                    my $resto = substr($blocco, $da_qui, $fino - $da_qui);
                    $totale += $resto =~ s/$riga_con_termine//g;
                }
            } else {
                while ($blocco =~ /$termine/g) {
                    my $dove = $-[0];
                    last if $dove >= $fino;
                    my $inizio = $inizio_riga->($dove);
                    $blocco =~ /[\r\n]/g;
                    my $fine = $-[0];
                    # The words are the last field, never quoted, in the data the build writes.
                    my $virgola = rindex($blocco, ',', $fine);
                    my $parole = $virgola >= $inizio ? substr($blocco, $virgola + 1, $fine - $virgola - 1) : '';
                    if (!$ultima || index($parole, '"') >= 0) {
                        my ($r) = leggi_csv(decodifica(substr($blocco, $inizio, $fine - $inizio)));
                        $parole = in_utf8(($r // [])->[ $col->{ricerca} ] // '');
                    }
                    next unless length $parole && corrisponde($parole, \@forme, $tutti);
                    $prendi->($inizio, $fine) if $totale >= $da && $totale < $a;
                    $totale++;
                }
            }
            last if $fine_dati;
            $inizio_blocco += $fino;
            $blocco = substr($blocco, $fino);
        }
        1;
    };
    unless ($letta) {
        die $@ if $@ && $@ ne "righe\n";
        return undef unless $@;
        close $fh;
        ($totale, @scelte) = (0);
        my ($testata, @record) = leggi_csv(leggi_file($percorso) // return undef);
        $col = $colonne->($testata // []);
        for my $r (@record) {
            my $parole = $r->[ $col->{ricerca} ] // '';
            my $presenti = grep { index($parole, $_) >= 0 } @cerca;
            next unless length $parole && ($tutti ? $presenti == @cerca : $presenti);
            push @scelte, { campi => $r } if $totale >= $da && $totale < $a;
            $totale++;
        }
    }
    # A page beyond the last: the last one.
    if (!@scelte && $totale) {
        close $fh;
        return cerca($percorso, $termini, $tutti, $intere, int(($totale + $per_pagina - 1) / $per_pagina), $per_pagina);
    }
    # The lines shown, read again from where they are.
    my @ris;
    for my $s (@scelte) {
        my $r = ref $s eq 'HASH' ? $s->{campi} : undef;
        unless ($r) {
            my $riga = '';
            seek($fh, $s->[0], 0) && defined read($fh, $riga, $s->[1]) or return undef;
            ($r) = leggi_csv(decodifica($riga));
        }
        push @ris, { map { $_ => (($r // [])->[ $col->{$_} ] // '') } @NOMI };
    }
    close $fh;
    return [$totale, $pagina, @ris];
}

# The search through the word index the build writes beside the data ("search....idx"): the
# lines of the words that hold the terms, from the index's lists, and only the lines shown read
# from the data, so that neither time nor memory grow with the catalogue. Dies when the index is
# not the one of this data (another mark or size, a line shown that does not hold the terms) or
# is damaged; undef when there is none, or when the words are so many that reading the data costs
# less (a term of one or two letters), which is known before anything is gathered.
sub cerca_indice {
    my ($percorso, $termini, $tutti, $intere, $pagina, $per_pagina) = @_;
    (my $indice = $percorso) =~ s/\.csv\z/.idx/ or return undef;
    open(my $ix, '<:raw', $indice) or return undef;
    my $guasto = "indice\n";
    my $testa = '';
    read($ix, $testa, 256);
    # An index without the data's mark (an older form) is never taken.
    $testa =~ /\Abvindice\t2\t(\d{1,12})\t([0-9a-f]{16})\t(\d{1,10})\t(\d{1,12})\t(\d{1,12})\n/ or die $guasto;
    my ($dimensione, $marca, $righe, $byte_parole, $byte_elenchi) = ($1, $2, $3, $4, $5);
    my $inizio_parole = $+[0];
    my $inizio_elenchi = $inizio_parole + $byte_parole;
    my $inizio_tabella = $inizio_elenchi + $byte_elenchi;
    die $guasto unless (-s $percorso // -1) == $dimensione && (-s $indice // -1) == $inizio_tabella + 4 * ($righe + 1);
    # The data's head line ends with the mark of its content: data changed at the same size (an
    # upload broken off between data and index) has another one.
    open(my $fh, '<:raw', $percorso) or return undef;
    my $testa_dati = '';
    read($fh, $testa_dati, 256);
    die $guasto unless $testa_dati =~ /\A[^\r\n]*,marca:([0-9a-f]{16})\r\n/ && $1 eq $marca;
    my $byte_bit = int(($righe + 7) / 8);

    # The words of the index in blocks of whole lines, each line after a line end, so that a word
    # is found with what stands around it.
    my $per_blocchi = sub {
        my ($fai) = @_;
        seek($ix, $inizio_parole, 0) or die $guasto;
        my ($resto, $restano) = ('', $byte_parole);
        while ($restano > 0) {
            my $letti = read($ix, $resto, $restano < (1 << 16) ? $restano : 1 << 16, length $resto) or die $guasto;
            $restano -= $letti;
            my $fino = $restano > 0 ? rindex($resto, "\n") + 1 : length $resto;
            $fai->("\n" . substr($resto, 0, $fino)) or return 0;
            $resto = substr($resto, $fino);
        }
        die $guasto if length $resto;
        return 1;
    };
    # Each term as UTF-8 and as Windows-1252 bytes (the same for a term without accents).
    my @forme = map { my %f; [ grep { !$f{$_}++ } in_utf8($_), latin1($_) ] } @$termini;

    # What taking the lines of the words costs against reading the data: a word about as much as
    # 6 KB of data (about 4 KB measured in instructions, with room for the jumps in the file), each
    # line of a list of numbers 64 bytes. First, before anything is gathered, the times the terms
    # stand in the words, counted by Perl's own search (a number of the index may add some): a term
    # of a letter or two that stands in most words has the data read at once.
    my $parola = 6144;
    unless ($intere) {
        my $volte = 0;
        $per_blocchi->(sub {
            my ($blocco) = @_;
            $volte += ((my $copia = $blocco) =~ s/\Q$_\E//g) || 0 for map { @$_ } @forme;
            return $parola * $volte <= $dimensione;
        }) or return undef;
    }
    # The words that hold each term (whole words: that are the term), 13 bytes each: lines, list
    # start, bytes, form.
    my @trovate = map { '' } @forme;
    my $costo = 0;
    $per_blocchi->(sub {
        my ($blocco) = @_;
        for my $i (0 .. $#forme) {
            for my $t (@{ $forme[$i] }) {
                my $p = 0;
                while (($p = index($blocco, $intere ? "\n$t\t" : $t, $p)) >= 0) {
                    my $riga = $intere ? $p + 1 : rindex($blocco, "\n", $p) + 1;
                    my $fine = index($blocco, "\n", $riga);
                    die $guasto if $fine < 0;
                    substr($blocco, $riga, $fine - $riga) =~ /\A([^\t]*)\t(\d{1,10})\t(\d{1,12})\t(\d{1,12})\t([bn])\z/
                        or die $guasto;
                    $p = $fine;
                    next unless index($1, $t) >= 0;
                    my ($quante, $da, $byte, $forma) = ($2, $3, $4, $5);
                    die $guasto unless $da + $byte <= $byte_elenchi
                        && ($forma eq 'b' ? $byte == $byte_bit : $byte == 4 * $quante);
                    $costo += $parola + ($forma eq 'n' ? 16 * $byte : $byte);
                    return 0 if $costo > $dimensione;
                    $trovate[$i] .= pack('NNNa', $quante, $inizio_elenchi + $da, $byte, $forma);
                }
            }
        }
        return 1;
    }) or return undef;

    my ($da, $a) = (($pagina - 1) * $per_pagina, $pagina * $per_pagina);
    my ($totale, @scelte) = (0);
    my $ultima_pagina = sub {
        if ($da >= $totale && $totale) {
            $pagina = int(($totale + $per_pagina - 1) / $per_pagina);
            ($da, $a) = (($pagina - 1) * $per_pagina, $pagina * $per_pagina);
        }
    };
    # Bytes of the index from where they are, without filling a read buffer at every jump.
    my $leggi = sub {
        my ($dove, $quanti) = @_;
        my $letti = '';
        sysseek($ix, $dove, 0) && (sysread($ix, $letti, $quanti) // -1) == $quanti or die $guasto;
        return $letti;
    };
    if (@trovate == 1 && length $trovate[0] == 13 && substr($trovate[0], 12) eq 'n') {
        # One word of a few lines: the page's numbers read from their place in its list.
        my ($quante, $dove) = unpack('NN', $trovate[0]);
        $totale = $quante;
        $ultima_pagina->();
        my $fino = $a < $totale ? $a : $totale;
        @scelte = unpack('N*', $leggi->($dove + 4 * $da, 4 * ($fino - $da))) if $fino > $da;
        for my $i (1 .. $#scelte) {
            die $guasto unless $scelte[$i - 1] < $scelte[$i];
        }
    } elsif (!$tutti || !grep { !length } @trovate) {
        # A bit per line for each term (the words of many lines have them already), then the
        # terms together.
        my $insieme;
        for my $elenco (@trovate) {
            my $bit = '';
            for my $e (unpack('(a13)*', $elenco)) {
                my ($quante, $dove, $byte, $forma) = unpack('NNNa', $e);
                if ($forma eq 'b') {
                    my $righe_parola = $leggi->($dove, $byte);
                    die $guasto unless unpack('%32b*', $righe_parola) == $quante;
                    $bit |= $righe_parola;
                    next;
                }
                for (my $fatto = 0; $fatto < $byte; $fatto += 16384) {
                    vec($bit, $_, 1) = 1 for unpack('N*', $leggi->($dove + $fatto, $byte - $fatto < 16384 ? $byte - $fatto : 16384));
                }
            }
            $insieme = !defined $insieme ? $bit : $tutti ? $insieme & $bit : $insieme | $bit;
        }
        $insieme = '' unless defined $insieme;
        die $guasto if length($insieme) > $byte_bit;
        $totale = unpack('%32b*', $insieme);
        $ultima_pagina->();
        my $rango = 0;
        for (my $byte = 0; $byte < length $insieme && $rango < $a; $byte += 4096) {
            my $parte = substr($insieme, $byte, 4096);
            my $qui = unpack('%32b*', $parte);
            if ($rango + $qui <= $da) {
                $rango += $qui;
                next;
            }
            my ($bit, $i) = (unpack('b*', $parte), -1);
            while (($i = index($bit, '1', $i + 1)) >= 0) {
                push @scelte, 8 * $byte + $i if $rango >= $da;
                last if ++$rango >= $a;
            }
        }
    }

    # The lines shown, read from where the line table puts them; each must hold the terms.
    my @verifica = map { my $t = $intere ? "#$_#" : $_; [ in_utf8($t), latin1($t) ] } @$termini;
    my @ris;
    for my $n (@scelte) {
        die $guasto if $n >= $righe;
        my ($inizio, $fine) = unpack('NN', $leggi->($inizio_tabella + 4 * $n, 8));
        die $guasto unless $inizio < $fine && $fine <= $dimensione;
        my $riga = '';
        seek($fh, $inizio, 0) && read($fh, $riga, $fine - $inizio) == $fine - $inizio or die $guasto;
        my ($r) = leggi_csv(decodifica($riga));
        die $guasto unless $r && @$r == @NOMI && corrisponde(in_utf8($r->[-1]), \@verifica, $tutti);
        push @ris, { map { $NOMI[$_] => $r->[$_] } 0 .. $#NOMI };
    }
    close $fh;
    close $ix;
    return [$totale, $pagina, @ris];
}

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
    $s = in_utf8($s);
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
          in_utf8($html);
}

sub errore {
    my ($stato, $testo) = @_;
    my $t = testo_html($testo // '');
    rispondi($stato, "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
        . "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
        . "<title>$t</title></head><body><p>$t</p>"
        . "<p><a href=\"javascript:history.back()\">&larr;</a></p></body></html>\n");
}
