#!/usr/bin/perl
# The search script run as a CGI program over search data and a results page
# written as the catalogue build writes them.
use strict;
use warnings;
use utf8;
use FindBin;
use lib "$FindBin::Bin/lib";
use File::Copy qw(copy);
use File::Temp qw(tempdir);
use Encode qw(decode);
use Test::More;
use BvScripts qw(fixture_dir install_script run_cgi page_values url_encode form_body lng_texts data_dir read_file write_file merge);

sub setup {
    my (%over) = @_;
    my $dir = tempdir(CLEANUP => 1);
    my $values = page_values(%over);
    my $id = $values->{IDnegozio};
    for my $f ("search$id.csv", "results$id.htm") {
        copy(fixture_dir() . "/$f", "$dir/$f") or die "$f: $!";
    }
    return install_script(script => 'bvsearch.pl', values => $values, dir => $dir);
}

sub search {
    my ($script, $q, %a) = @_;
    my $query = join '&', 'q=' . url_encode($q), map { "$_=$a{$_}" } grep { $_ ne 'method' } sort keys %a;
    my $r = $a{method} && $a{method} eq 'POST'
        ? run_cgi(script => $script, method => 'POST', body => $query)
        : run_cgi(script => $script, query => $query);
    $r->{text} = decode('UTF-8', $r->{body});
    my ($count) = $r->{text} =~ m{<span id="trovati">(\d+)</span>};
    $r->{count} = $count;
    $r->{codes} = [ $r->{text} =~ m{<span class="cod">([^<]*)</span>}g ];
    return $r;
}

my $any_partial = setup();
my $all_partial = setup(java_ANDORsearch => 'all');
my $any_whole   = setup(java_sepsearch => 'var sleft = "#"; var sright = "#";');

# Expected codes, in the order of the data file.
my @cases = (
    [$any_partial, 'blu',             [qw(A1 D1 E9)], 'part of a word'],
    [$any_whole,   'blu',             [qw(A1 D1)],    'whole words only'],
    [$any_partial, 'blu cotone',      [qw(A1 D1 E9)], 'any word'],
    [$all_partial, 'blu cotone',      [qw(A1)],       'all words'],
    [$all_partial, 'BLU   Grembiule', [qw(D1)],       'letter case and blanks'],
    [$any_partial, 'CAFFÈ',           [qw(B7)],       'accented capital letter'],
    [$any_partial, 'T-shirt',         [qw(A1)],       'punctuation dropped as the build drops it'],
    [$any_partial, 'nessuna',         [],             'no match'],
);
for my $c (@cases) {
    my ($script, $q, $want, $what) = @$c;
    my $r = search($script, $q);
    is($r->{code}, 200, "$what: status");
    is_deeply($r->{codes}, $want, "$what: articles found for '$q'");
    is($r->{count}, scalar @$want, "$what: count shown");
}

# The result block is filled from the data file.
{
    my $r = search($any_partial, 'tazza');
    like($r->{text}, qr{<a class="foto" href="http://www\.bottega\.example/negozio/cat002\.htm"><img src="http://www\.bottega\.example/negozio/tazza\.jpg" alt="Tazza &quot;Caffè&quot;, grande" loading="lazy"></a>},
         'picture tag written again from its address');
    like($r->{text}, qr{<a class="titolo" href="http://www\.bottega\.example/negozio/cat002\.htm">Tazza &quot;Caffè&quot;, grande</a>},
         'quoted CSV field with comma and quote');
    like($r->{text}, qr{<em>Ceramica</em>}, 'subtitle');
    like($r->{raw}, qr{^Content-Type: text/html; charset=UTF-8\r$}mi, 'header line');
    my $pic = search($any_partial, 'blu t-shirt');
    like($pic->{text}, qr{<img src="http://www\.bottega\.example/negozio/t1\.jpg" width="80" height="60" alt="Blu T-shirt 100%" loading="lazy">}, 'picture size kept');
}

# A value in the data that looks like a placeholder is not expanded again.
{
    my $r = search($any_partial, 'quaderno');
    like($r->{text}, qr{Quaderno A5 &amp; penna \$arg1</a>}, 'literal $arg1 in a title stays text');
}

# Markup in the data or in the request never reaches the page as markup.
{
    my $r = search($any_partial, 'onerroralert1');
    is_deeply($r->{codes}, ['F1'], 'hostile article found');
    unlike($r->{text}, qr{<img src=x}i, 'title markup escaped');
    unlike($r->{text}, qr{<script>alert}i, 'subtitle markup escaped');
    unlike($r->{text}, qr{javascript:}i, 'script addresses removed from links and pictures');
    like($r->{text}, qr{&lt;img src=x onerror=alert\(1\)&gt;}, 'title shown as text');

    my $x = search($any_partial, '"><script>alert(1)</script>');
    is($x->{code}, 200, 'hostile search text answered');
    unlike($x->{text}, qr{<script>}i, 'no script element from the search text');
    unlike($x->{text}, qr{value="[^"]*"[^>]*><script}i, 'search field value not broken out of');
}

# Search texts are words, never patterns.
my $empty = decode('UTF-8', lng_texts('Italiano')->{ricerca_vuota});
for my $c (['.*', 0], ['[', 0], ['(a+)+$', undef], ['\\', 0], ['a|b', undef], ['^', 0]) {
    my ($q, $want) = @$c;
    my $r = search($any_partial, $q);
    is($r->{code}, 200, "pattern-like text '$q' answered");
    if (defined $want) {
        is($r->{count}, $want, "'$q' matches nothing");
        like($r->{text}, qr{<p id="messaggio">\Q$empty\E</p>}, "'$q' asks for words");
    } else {
        # Only the letters are looked for, as plain text.
        (my $letters = lc $q) =~ s/[^a-z]//g;
        my @want = grep { index($_->[1], $letters) >= 0 }
                   map { [ $_->[0], $_->[1] ] }
                   (['A1', '#a1##blu##tshirt##100##cotone##biologico#'], ['A2', '#a2##maglia##rossa##lana##merino#'],
                    ['B7', '#b7##tazza##caffè##grande##ceramica#'], ['C3', '#c3##quaderno##a5##penna##arg1##carta##riciclata#'],
                    ['D1', '#d1##grembiule##blu##tela#'], ['E9', '#e9##bluetooth##cassa##portatile#'],
                    ['F1', '#f1##img##srcx##onerroralert1##scriptalert2script#']);
        is_deeply($r->{codes}, [map { $_->[0] } @want], "'$q' looks for its letters literally");
    }
}

# Limits on the number and the length of the words.
{
    my @junk = map { "zz$_" } 1 .. 10;
    is(search($any_partial, join(' ', @junk[0 .. 8], 'blu'))->{count}, 3, 'tenth word still used');
    is(search($any_partial, join(' ', @junk, 'blu'))->{count}, 0, 'words after the tenth dropped');
    my $long = search($any_partial, 'a' x 5000);
    is($long->{code}, 200, 'very long search answered');
    my ($echo) = $long->{text} =~ m{name="q" value="([^"]*)"};
    is(length($echo // ''), 40, 'one word cut to 40 characters');
    my $many = search($any_partial, join(' ', map { "w$_" } 1 .. 400));
    ($echo) = $many->{text} =~ m{name="q" value="([^"]*)"};
    is(scalar(split / /, $echo // ''), 10, 'at most ten words kept');
}

# Paging follows the results per page of the build.
{
    my $two = setup(search_maxart => '2');
    my $p1 = search($two, 'blu');
    is_deeply($p1->{codes}, [qw(A1 D1)], 'first page');
    is($p1->{count}, 3, 'count of all pages');
    like($p1->{text}, qr{<a href="\?q=blu&amp;p=2">2</a>}, 'link to page 2');
    my $p2 = search($two, 'blu', p => 2);
    is_deeply($p2->{codes}, [qw(E9)], 'second page');
    is_deeply(search($two, 'blu', p => 99)->{codes}, [qw(E9)], 'page beyond the last shows the last');
    is_deeply(search($two, 'blu', p => 'x')->{codes}, [qw(A1 D1)], 'page that is no number shows the first');
    # A page number of other digits is no number, and leaves nothing in the server's log.
    for my $c (
        # what, p as sent, codes shown
        ['Arabic-Indic 2', url_encode("\x{0662}"), [qw(A1 D1)]],
        ['fullwidth 2', url_encode("\x{FF12}"), [qw(A1 D1)]],
        ['Devanagari 2 after a 2', '2' . url_encode("\x{0968}"), [qw(A1 D1)]],
        ['a negative page', '-2', [qw(A1 D1)]],
        ['page 0', '0', [qw(A1 D1)]],
        ['page 2 in ASCII', '2', [qw(E9)]],
    ) {
        my ($what, $p, $codes) = @$c;
        my $r = search($two, 'blu', p => $p);
        is($r->{code}, 200, "$what: answered");
        is_deeply($r->{codes}, $codes, "$what: the page shown");
        is($r->{stderr}, '', "$what: no warnings");
    }
}

# POST works like GET.
is_deeply(search($any_partial, 'maglia', method => 'POST')->{codes}, ['A2'], 'search by POST');

# A posted body is read whole before the answer (a web server that hands it on as the script reads
# it resets the connection of one left unread): a long one still searches by its first fields, one
# past 2 MB is refused; a length that is no number reads nothing.
for my $c (
    # what, body, CONTENT_LENGTH (undef: the body's), status, codes found
    ['a body past what is taken', 'q=maglia&' . ('x' x 200_000), undef, 200, ['A2']],
    ['a body past 2 MB', 'q=maglia&' . ('x' x 2_200_000), undef, 413],
    ['a length of 10 digits', 'q=maglia', '1000000000', 413],
    ['a length that is no number', 'q=maglia', 'abc', 200, []],
) {
    my ($what, $body, $length, $status, $codes) = @$c;
    my $r = run_cgi(script => $any_partial, method => 'POST', body => $body, length => $length // length($body),
                    input => 'file');
    is($r->{code}, $status, "$what: answered $status");
    is($r->{read}, $length && $length !~ /\A[0-9]+\z/ ? 0 : length($body), "$what: the body read first");
    is_deeply([ decode('UTF-8', $r->{body}) =~ m{<span class="cod">([^<]*)</span>}g ], $codes, "$what: found")
        if $codes;
}

# Data of a big shop is read in blocks: every article is found wherever the blocks end, with
# any line ends, and the page shown holds the right ones.
for my $c (['CR LF', "\r\n"], ['CR', "\r"]) {
    my ($what, $end) = @$c;
    my $dir = tempdir(CLEANUP => 1);
    copy(fixture_dir() . '/results33E.htm', "$dir/results33E.htm");
    my $data = "pagina,codice,titolo,sottotitolo,immagine,ricerca$end";
    for my $i (1 .. 12000) {
        my $word = $i % 7 ? 'comune' : 'settimo';
        $data .= qq{http://x.example/p$i.htm,K$i,"Articolo, numero $i",,"<img src=""http://x.example/f$i.jpg"">",#k$i##$word##articolo#$end};
    }
    cmp_ok(length $data, '>', 3 * 262144, "$what: data of several blocks");
    write_file("$dir/search33E.csv", $data);
    my $s = install_script(script => 'bvsearch.pl', values => page_values(search_maxart => '5'), dir => $dir);
    my $r = search($s, 'settimo', p => 200);
    is($r->{count}, 1714, "$what: every article counted");
    is_deeply($r->{codes}, [map { 'K' . 7 * $_ } 996 .. 1000], "$what: the page asked for");
    is_deeply(search($s, 'k11999')->{codes}, ['K11999'], "$what: an article near the end by its code");
    is(search($s, 'ricerca')->{count}, 0, "$what: the head line is no article");
    is_deeply(search($s, 'settimo', p => 9999)->{codes}, [map { 'K' . 7 * $_ } 1711 .. 1714], "$what: the last page");
}

# The data and results page of the language follow the site code.
{
    my $dir = tempdir(CLEANUP => 1);
    my $values = page_values(IDnegozio => '33E_l2', IDlingua => '_l2');
    copy(fixture_dir() . "/$_", "$dir/$_") for qw(search33E_l2.csv results33E_l2.htm);
    my $s = install_script(script => 'bvsearch.pl', values => $values, dir => $dir, lng => lng_texts('Inglese'));
    like($s, qr{bvsearch33E_l2\.pl\z}, 'script named with the site code');
    my $r = search($s, 'organic');
    is_deeply($r->{codes}, ['A1'], 'language 2 data read');
    like($r->{text}, qr{Items found}, 'language 2 results page used');
}

# The results pages of the shipped online templates, merged as the build does.
for my $t (qw(Brezza Bottega)) {
    my $dir = tempdir(CLEANUP => 1);
    copy(fixture_dir() . '/search33E.csv', "$dir/search33E.csv");
    my $values = page_values(negozio => 'Bottega Verde', reparti => '', repartimenu => '',
                             lingua1 => '', lingua2 => '', lingua3 => '', lingua4 => '');
    write_file("$dir/results33E.htm",
               merge(read_file(data_dir() . "/template/$t/results.htm"), $values, lng_texts('Italiano'), 1));
    my $s = install_script(script => 'bvsearch.pl', values => page_values(search_maxart => '2'), dir => $dir);
    my $r = search($s, 'blu');
    like($r->{text}, qr{Articoli trovati: <strong>3</strong>}, "$t: count shown");
    like($r->{text}, qr{<a class="titolo" href="http://www\.bottega\.example/negozio/cat001\.htm#1">Blu T-shirt 100%</a>}, "$t: result linked");
    like($r->{text}, qr{name="q" value="blu"}, "$t: search field keeps the words");
    like($r->{text}, qr{<nav class="bv-pagine">}, "$t: page links");
    unlike($r->{text}, qr{\$(?:arg\d|bv[a-z]+)}, "$t: no placeholder left");
    my $none = search($s, 'nessuna');
    like($none->{text}, qr{Nessun articolo corrisponde}, "$t: message when nothing is found");
}

# Damaged lines in the data do not stop the search; a last line without a
# line end and with an empty last field is read.
{
    my $dir = tempdir(CLEANUP => 1);
    copy(fixture_dir() . '/results33E.htm', "$dir/results33E.htm");
    open(my $fh, '>:raw', "$dir/search33E.csv") or die $!;
    print {$fh} "pagina,codice,titolo,sottotitolo,immagine,ricerca\r\n",
        "http://x.example/a.htm,Z1,\"rotto,senza fine,,,#z1##rotto#\r\n",
        "http://x.example/b.htm,Z2,Buono,,,#z2##buono#\r\n",
        "http://x.example/c.htm,Z3,Vuoto,,,";
    close $fh;
    my $s = install_script(script => 'bvsearch.pl', values => page_values(), dir => $dir);
    is_deeply(search($s, 'buono')->{codes}, ['Z2'], 'row after a damaged one found');
    is(search($s, 'vuoto')->{count}, 0, 'row without words never matches');
}

# Quoted fields of any length: a title of more than 65,534 characters with commas, quotes and
# line ends does not hide its article nor the ones after it.
for my $c (
    ['commas',        'Lungo, molto lungo, ' x 4000],
    ['escaped quotes', 'Detto ""così"" ' x 6000],
    ['line ends',     "riga\r\n" x 12000],
) {
    my ($what, $title) = @$c;
    cmp_ok(length $title, '>', 65534, "$what: field longer than 65,534 characters");
    my $dir = tempdir(CLEANUP => 1);
    copy(fixture_dir() . '/results33E.htm', "$dir/results33E.htm");
    write_file("$dir/search33E.csv", Encode::encode('UTF-8',
        "pagina,codice,titolo,sottotitolo,immagine,ricerca\r\n"
        . "http://x.example/a.htm,L1,\"$title\",,,#l1##lungo#\r\n"
        . "http://x.example/b.htm,L2,\"Dopo, il lungo\",,,#l2##dopo#\r\n"));
    my $s = install_script(script => 'bvsearch.pl', values => page_values(), dir => $dir);
    my $r = search($s, 'lungo');
    is_deeply($r->{codes}, ['L1'], "$what: the long article found");
    (my $shown = substr($title, -40)) =~ s/""/"/g;
    $shown =~ s/"/&quot;/g;
    like($r->{text}, qr{\Q$shown\E</a>}, "$what: its whole title shown");
    is_deeply(search($s, 'dopo')->{codes}, ['L2'], "$what: the next article found");
}

# The data file read whatever its lines end with: as built (CR LF), LF, CR alone, or CR CR LF
# after a text upload converted the line ends twice.
for my $c (['CR LF', "\r\n"], ['LF', "\n"], ['CR', "\r"], ['CR CR LF', "\r\r\n"]) {
    my ($what, $end) = @$c;
    my $dir = tempdir(CLEANUP => 1);
    copy(fixture_dir() . '/results33E.htm', "$dir/results33E.htm");
    (my $data = read_file(fixture_dir() . '/search33E.csv')) =~ s/\r\n|\r|\n/$end/g;
    write_file("$dir/search33E.csv", $data);
    my $s = install_script(script => 'bvsearch.pl', values => page_values(), dir => $dir);
    for my $q (['blu', [qw(A1 D1 E9)]], ['tazza', ['B7']], ['bluetooth', ['E9']]) {
        my $r = search($s, $q->[0]);
        is_deeply($r->{codes}, $q->[1], "$what: articles found for '$q->[0]'");
        is($r->{count}, scalar @{ $q->[1] }, "$what: count shown for '$q->[0]'");
    }
    like(search($s, 'tazza')->{text}, qr{>Tazza &quot;Caffè&quot;, grande</a>}, "$what: quoted title whole");
}

# The word index the build writes beside the data: every way of searching answers as the data read
# whole, and an index that is not the one of the data there is left aside.
subtest 'word index' => sub {
    my $tool = $ENV{ORV_SEARCH_INDEX};
    plan skip_all => 'the index maker is not built (ORV_SEARCH_INDEX)' unless $tool && -x $tool;
    my $index = sub {
        my ($data, @threads) = @_;
        my $out = `"$tool" @threads "$data"`;
        return $? == 0 ? $out : undef;
    };
    my $dir = tempdir(CLEANUP => 1);
    copy(fixture_dir() . '/results33E.htm', "$dir/results33E.htm");
    my $data = "pagina,codice,titolo,sottotitolo,immagine,ricerca\r\n";
    for my $i (1 .. 12000) {
        my @w = ("k$i", $i % 7 ? 'comune' : 'settimo', 'articolo');
        push @w, 'città' if $i % 1000 == 3;
        push @w, 'raro' if $i == 4321;
        push @w, 'comune', "k$i" if $i % 5 == 0;
        $data .= qq{http://x.example/p$i.htm,K$i,"Articolo, numero $i",,"<img src=""http://x.example/f$i.jpg"">",}
               . join('', map { "#$_#" } @w) . "\r\n";
    }
    $data .= "http://x.example/vuoto.htm,V0,Senza parole,,,\r\n";
    write_file("$dir/search33E.csv", Encode::encode('UTF-8', $data));
    is($index->("$dir/search33E.csv", '--mark'), "$dir/search33E.idx\n", 'index made');
    my $made = read_file("$dir/search33E.idx");
    # The data as the build writes it: its head line ends with the mark the index repeats.
    my $marked = read_file("$dir/search33E.csv");
    my ($mark) = $marked =~ /\Apagina,codice,titolo,sottotitolo,immagine,ricerca,marca:([0-9a-f]{16})\r\n/;
    ok($mark && $made =~ /\Abvindice\t2\t\d+\t$mark\t/, 'data and index carry the same mark');

    my %script;
    for my $modo (qw(any all)) {
        for my $parole (['parte', 'var sleft = ",#.*"; var sright = "";'], ['intere', 'var sleft = "#"; var sright = "#";']) {
            $script{"$modo $parole->[0]"} = install_script(script => 'bvsearch.pl', dir => $dir,
                values => page_values(search_maxart => '7', java_ANDORsearch => $modo, java_sepsearch => $parole->[1]));
            rename($script{"$modo $parole->[0]"}, "$dir/$modo$parole->[0].pl");
            $script{"$modo $parole->[0]"} = "$dir/$modo$parole->[0].pl";
        }
    }
    my @queries = (['settimo'], ['comune'], ['comune', 250], ['k11999'], ['k1199'], ['raro'], ['città'],
                   ['CITTÀ'], ['articolo settimo'], ['settimo raro'], ['settimo k14'], ['zzz'], ['zzz comune'],
                   ['setti'], ['a'], ['ricerca'], ['settimo', 2], ['settimo', 245], ['settimo', 999]);
    my $answers = sub {
        my %r;
        for my $name (sort keys %script) {
            for my $q (@queries) {
                $r{"$name: $q->[0] p" . ($q->[1] // 1)} = search($script{$name}, $q->[0], p => $q->[1] // 1)->{text};
            }
        }
        return \%r;
    };
    my $with = $answers->();
    rename("$dir/search33E.idx", "$dir/da_parte.idx");
    my $without = $answers->();
    is_deeply($with, $without, 'every search answers with the index as without it');
    is(search($script{'any parte'}, 'settimo', p => 245)->{count}, 1714, 'a common word counted');

    # Data of several megabytes is read in parts side by side: the index is the same, words met
    # in several parts and their lines in order.
    {
        my $big = tempdir(CLEANUP => 1);
        my $lines = "pagina,codice,titolo,sottotitolo,immagine,ricerca\r\n";
        $lines .= "http://x.example/p$_.htm,K$_,Articolo $_,,,#k$_##" . ($_ % 3 ? 'comune' : 'terzo') . "##parola"
                  . ($_ % 1000) . "#\r\n" for 1 .. 300000;
        cmp_ok(length $lines, '>', 12 << 20, 'data of three parts at least');
        write_file("$big/search33E.csv", $lines);
        $index->("$big/search33E.csv", '--mark');
        my $whole = read_file("$big/search33E.idx");
        unlink "$big/search33E.idx";
        $index->("$big/search33E.csv", '--threads', 3);
        ok(read_file("$big/search33E.idx") eq $whole, 'index made in three parts is the same');
        like($whole, qr/\nparola999\t300\t\d+\t1200\tn\n/, 'a word of every part with all its lines');
    }

    # Another data file there, or the index damaged: the data is read whole. Data of the same size
    # written by a later build beside the older index is what an upload broken off between the
    # two leaves.
    my $changed = sub {
        my ($change) = @_;
        (my $d = $marked) =~ s/$change->[0]/$change->[1]/ or die "no $change->[0]";
        write_file("$dir/search33E.csv", $d);
        $index->("$dir/search33E.csv", '--mark');
        -s "$dir/search33E.csv" == length($marked) or die 'another size';
        write_file("$dir/search33E.idx", $made);
    };
    my @cases = (
        ['data of another size', sub { write_file("$dir/search33E.csv", $marked . "x,y,z,,,#settimo#\r\n") }],
        ['data of the same size, other lines', sub {
            (my $d = $marked) =~ s/#settimo#/#sett1mo#/g;
            write_file("$dir/search33E.csv", $d) }],
        ['data of the same size, one line given the words of another',
         sub { $changed->([qr/#k12##comune##articolo#/, '#k7##settimo##articolo#']) }],
        ['data of the same size, a word the index does not hold',
         sub { $changed->([qr/#k12##comune#/, '#k12##fresco#']) }],
        ['index without the mark, of data changed at the same size', sub {
            $changed->([qr/#k12##comune##articolo#/, '#k7##settimo##articolo#']);
            (my $m = $made) =~ s/\Abvindice\t2\t(\d+)\t[0-9a-f]{16}\t/bvindice\t1\t$1\t/ or die;
            write_file("$dir/search33E.idx", $m) }],
        ['line ends changed by a text transfer', sub {
            (my $d = $marked) =~ s/\r\n/\n/g;
            write_file("$dir/search33E.csv", $d) }],
        ['index cut short', sub { write_file("$dir/search33E.idx", substr($made, 0, length($made) - 9)) }],
        ['index lists damaged', sub {
            my $m = $made;
            my ($start) = $m =~ /\nsettimo\t\d+\t(\d+)\t/;
            my ($head) = $m =~ /\A([^\n]*\n)/;
            my ($words) = $head =~ /\t(\d+)\t\d+\n\z/;
            substr($m, length($head) + $words + $start, 4) = "\xFF\xFF\xFF\xFF";
            write_file("$dir/search33E.idx", $m) }],
        ['index of another form', sub { write_file("$dir/search33E.idx", "bvindice\t9\n") }],
    );
    for my $c (@cases) {
        my ($what, $do) = @$c;
        write_file("$dir/search33E.csv", $marked);
        write_file("$dir/search33E.idx", $made);
        $do->();
        unlink "$dir/da_parte.idx";
        my @q = (['settimo', 1], ['settimo', 245], ['comune'], ['k11999'], ['k7'], ['k12'], ['fresco']);
        my $answers = sub {
            return [ map { my $s = $_; map { search($script{$s}, $_->[0], p => $_->[1] // 1)->{text} } @q } 'any parte', 'all intere' ];
        };
        my $a = $answers->();
        rename("$dir/search33E.idx", "$dir/da_parte.idx");
        is_deeply($a, $answers->(), "$what: answers as the data read whole");
    }

    # Data the build would not write: no index is made, one there is removed.
    write_file("$dir/search33E.idx", $made);
    write_file("$dir/search33E.csv", "pagina,codice,titolo,sottotitolo,immagine,ricerca\r\nhttp://x.example/a.htm,Z1,\"rotto,senza fine,,,#z1##rotto#\r\n");
    is($index->("$dir/search33E.csv"), '', 'no index of data the build would not write');
    ok(!-e "$dir/search33E.idx", 'the index of other data removed');
};

# A term of a letter or two that stands in every code of a big shop: with the index as without it,
# the search answers within 16 MB of address space, as the data read whole.
subtest 'short terms within a memory limit' => sub {
    my $tool = $ENV{ORV_SEARCH_INDEX};
    plan skip_all => 'the index maker is not built (ORV_SEARCH_INDEX)' unless $tool && -x $tool;
    plan skip_all => 'prlimit is missing' unless grep { -x "$_/prlimit" } split /:/, $ENV{PATH} // '/usr/bin:/bin';
    my $dir = tempdir(CLEANUP => 1);
    copy(fixture_dir() . '/results33E.htm', "$dir/results33E.htm");
    # Articles as a big shop has them: a code of their own, long texts, a picture.
    open(my $fh, '>:raw', "$dir/search33E.csv") or die $!;
    print {$fh} "pagina,codice,titolo,sottotitolo,immagine,ricerca\r\n";
    for my $i (1 .. 60000) {
        my $code = sprintf('A0%05d', $i);
        my $colour = (qw(rosso verde blu giallo nero bianco))[$i % 6];
        print {$fh} "http://www.bottega.example/negozio/reparto", $i % 1000, "/articolo$i.htm#1,$code,",
            "\"Articolo di prova numero $i, $colour\",Confezione da ", $i % 50, " pezzi in cartone riciclato,",
            "\"<img border=\"\"0\"\" src=\"\"http://www.bottega.example/negozio/foto/articolo$i.jpg\"\" width=\"\"120\"\" height=\"\"90\"\">\",",
            '#' . lc($code) . "##articolo##di##prova##numero##$i##$colour##confezione##pezzi##cartone##riciclato#\r\n";
    }
    close $fh;
    cmp_ok(-s "$dir/search33E.csv", '>', 16 << 20, 'data larger than the limit');
    is(`"$tool" --mark "$dir/search33E.csv"`, "$dir/search33E.idx\n", 'index made');
    my $script = install_script(script => 'bvsearch.pl', dir => $dir, values => page_values(search_maxart => '10'));
    # The script started under the limit, as a host that allows 16 MB starts it.
    write_file("$dir/limitato.pl", "exec 'prlimit', '--as=16777216', \$^X, '$script' or die;\n");
    my @q = (['a'], ['0'], ['a0'], ['01'], ['a0', 301], ['01 a0']);
    my $answers = sub {
        return [ map {
            my $r = search("$dir/limitato.pl", $_->[0], p => $_->[1] // 1);
            is($r->{code}, 200, "'$_->[0]' answered") or diag $r->{stderr};
            $r->{text};
        } @q ];
    };
    my $with = $answers->();
    like($with->[0], qr{<span id="trovati">60000</span>}, 'every article counted');
    rename("$dir/search33E.idx", "$dir/da_parte.idx") or die $!;
    is_deeply($with, $answers->(), 'the same answers as the data read whole');
};

# Missing files and a damaged site code give an error page, not a crash.
{
    my $dir = tempdir(CLEANUP => 1);
    my $s = install_script(script => 'bvsearch.pl', values => page_values(), dir => $dir);
    my $r = search($s, 'blu');
    is($r->{code}, 503, 'missing results page');
    is($r->{exit}, 0, 'script ends normally');
    my $bad = install_script(script => 'bvsearch.pl', values => page_values(IDnegozio => 'ZZ-1'), dir => $dir);
    is(search($bad, 'blu')->{code}, 500, 'site code that is no code refused');
}

done_testing();
