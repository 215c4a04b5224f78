#!/usr/bin/perl
# The shipped templates, language modules and script sources hold every file,
# tag and text that the build and the template chooser rely on.
use strict;
use warnings;
use FindBin;
use lib "$FindBin::Bin/lib";
use File::Temp qw(tempdir);
use File::Spec;
use Encode qw(decode);
use Test::More;
use BvScripts qw(data_dir read_file write_file read_lng merge page_values lng_texts);

my $DATA = data_dir();
my @LANGS = qw(Italiano Inglese Francese Tedesco Spagnolo);
my %TEMPLATES = (Brezza => 'ini', Bottega => 'fixed', CatalogoCD => 'offline');

# Columns of the page row and of the article rows.
my %G1 = map { lc($_) => 1 } qw(sottopagine titolo note descrizione immagine reparti repartimenu
    elenco vetrina search_maxart lingua1 lingua2 lingua3 lingua4 home1 home2 condizioni recesso
    datipers testo1 testo2 thankyou negozio firma meta_keywords meta_description CGIsearch CGIordine
    email email_ordini perl_path urlback urldone foldercgi perl_sendmail perl_shopURL
    perl_shopname perl_email perl_mailend testo_email perl_testo_email java_zona java_aliquotaspese
    java_minimo java_valuta java_ivacompresa java_search java_daticliente java_ANDORsearch
    java_sepsearch java_carrello valuta IDnegozio IDlingua ric_pagina ric_codice ric_titolo
    ric_sottotitolo ric_foto logo1 logo2 colore0 colore1 colore2 colore3 paesi pagamento merchantid
    testo_contrassegno testo_anticipato /COUNTER/);
my %G2 = map { $_ => 1 } qw(codice titolo cart_articolo sottotitolo immagine1 immagine2 immagine3
    novita offerta iva listino cart_prezzo prezzo cart_iva cambio cart_peso descrizione note giacenza
    opzione1 opzione2 opzione3 cart_opzione1 cart_opzione2 cart_opzione3 nomeopzione1 nomeopzione2
    nomeopzione3 contatore java_acquista /COUNTER/);
my %G3 = map { $_ => 1 } qw(ric_pagina ric_codice ric_titolo ric_sottotitolo ric_foto);

sub files_in {
    my ($dir) = @_;
    opendir(my $dh, $dir) or return ();
    my @f = sort grep { !/^\./ && -f "$dir/$_" } readdir $dh;
    closedir $dh;
    return @f;
}

# ---- language modules
my (%lng, %order);
for my $l (@LANGS) {
    my $path = "$DATA/languages/$l.lng";
    ok(-f $path, "module $l.lng");
    my ($t, $o) = read_lng($path);
    $lng{$l} = $t;
    $order{$l} = $o;
    my $flag = "$DATA/languages/$l.gif";
    ok(-f $flag && read_file($flag) =~ /\AGIF8[79]a/, "flag $l.gif is a GIF");
    my $raw = read_file($path);
    ok(defined eval { decode('UTF-8', $raw, Encode::FB_CROAK) }, "$l.lng is UTF-8");
    my %dup;
    is_deeply([grep { $dup{$_}++ } @$o], [], "$l.lng names each text once");
    for my $name (sort keys %$t) {
        my $v = $t->{$name};
        # Texts go into script strings as well as pages.
        unlike($v, qr/["\\\r\n]/, "$l: '$name' has no double quote, backslash or line break");
        ok(length $v, "$l: '$name' not empty");
    }
}
for my $l (@LANGS[1 .. $#LANGS]) {
    is_deeply([sort keys %{ $lng{$l} }], [sort keys %{ $lng{Italiano} }], "$l has the same texts as Italiano");
}
for my $name (qw(articoli_trovati carrello_iva pay_ok pay_ko)) {
    ok(exists $lng{$_}{$name}, "$_ has '$name'") for @LANGS;
}

# ---- tags used by templates and scripts
my @sources;
for my $t (sort keys %TEMPLATES) {
    my $dir = "$DATA/template/$t";
    push @sources, map { ["$t/$_", "$dir/$_"] } grep { /\.(?:htm|html|css|js|ini)\z/i } files_in($dir);
}
push @sources, map { ["code/$_", "$DATA/code/$_"] } files_in("$DATA/code");

my %used4;
for my $s (@sources) {
    my ($name, $path) = @$s;
    my $text = read_file($path);
    ok(defined eval { decode('UTF-8', $text, Encode::FB_CROAK) }, "$name is UTF-8");
    # The merge repairs these forms everywhere, so they must not occur by chance.
    my @escaped = $text =~ /(&lt;&lt;|<&lt;|&lt;<|&gt;&gt;|>&gt;|&gt;>|%3C%3C|<%3C|%3C<|%3E%3E|>%3E|%3E>)/gi;
    is_deeply(\@escaped, [], "$name holds no escaped tag brackets");
    my @open = $text =~ /<<([1-5])-/g;
    my @tags = $text =~ /<<([1-5])-(.*?)>>/gs;
    is(scalar(@tags) / 2, scalar(@open), "$name: every tag is closed");
    while (my ($g, $n) = splice @tags, 0, 2) {
        if    ($g == 1) { ok($G1{lc $n}, "$name: page value '$n' exists") }
        elsif ($g == 2) { ok($G2{$n}, "$name: article value '$n' exists") }
        elsif ($g == 3) { ok($G3{$n} && $name =~ m{/results\.htm\z}, "$name: result value '$n' in a results page") }
        elsif ($g == 4) { $used4{$n} = 1 }
        unlike($n, qr/\A(?:password|username)\z/i, "$name: no account value in a page or script");
    }
}
for my $n (sort keys %used4) {
    ok(exists $lng{$_}{$n}, "text '$n' in $_.lng") for @LANGS;
}

# ---- templates
for my $t (sort keys %TEMPLATES) {
    my $kind = $TEMPLATES{$t};
    my $dir = "$DATA/template/$t";
    my @need = (qw(modello1.htm modello2.htm index.htm results.htm thankyou.htm carrello.htm
                   condizioni.htm recesso.htm privacy.htm info.htm chisiamo.htm stile.css
                   bvxo_novita.gif bvxo_offerta.gif bvxo_preview.jpg bvxo_note.txt),
                map { "bvxo_col_$_.gif" } 0 .. 4);
    push @need, $kind eq 'offline' ? qw(_cdrom.dat cerca.htm paginanonesistente.htm) : qw(payok.htm payerr.htm);
    ok(-f "$dir/$_", "$t has $_") for @need;
    is(-f "$dir/bvxo_menu.ini" ? 1 : 0, $kind eq 'fixed' ? 0 : 1, "$t: menu fragments as its kind wants");
    ok(!-e "$dir/_cdrom.dat", "$t is an online template") unless $kind eq 'offline';
    for my $f (grep { /\Abvxo_(?:col_\d|novita|offerta)\.gif\z/ } files_in($dir)) {
        like(read_file("$dir/$f"), qr/\AGIF8[79]a/, "$t/$f is a GIF");
    }
    like(read_file("$dir/bvxo_preview.jpg"), qr/\A\xFF\xD8\xFF/, "$t preview is a JPEG");
    for my $l (@LANGS[1 .. $#LANGS]) {
        ok(-f "$dir/$l/bvxo_novita.gif" && -f "$dir/$l/bvxo_offerta.gif", "$t has $l badges");
    }

    for my $page (grep { /\.htm\z/ } files_in($dir)) {
        my $text = read_file("$dir/$page");
        like($text, qr/\A<!DOCTYPE html>\n<html lang="<<4-lang>>">/, "$t/$page: HTML5 with its language");
        like($text, qr/<meta charset="utf-8">/, "$t/$page: UTF-8");
        is(scalar(() = $text =~ /<title>/gi), 1, "$t/$page: one title");
        like($text, qr/<head>(?:(?!<\/head>).)*<title>/s, "$t/$page: title in the head");
        like($text, qr/name="viewport"/, "$t/$page: responsive");
        for my $el (qw(html head body main)) {
            my $o = () = $text =~ /<$el[\s>]/g;
            my $c = () = $text =~ /<\/$el>/g;
            is($o, $c, "$t/$page: <$el> closed") if $o || $c;
        }
        my $starts = () = $text =~ /<BV_START>/gi;
        my $ends = () = $text =~ /<BV_END>/gi;
        if ($page =~ /\Amodello.*\.htm\z/) {
            is($starts, 1, "$t/$page: one block start");
            is($ends, 1, "$t/$page: one block end");
            ok(index(uc $text, '<BV_START>') < index(uc $text, '<BV_END>'), "$t/$page: start before end");
            like($text, qr/BvAggiungi\(this\)/, "$t/$page: articles can go into the cart");
        } elsif ($page eq 'results.htm') {
            my ($block) = $text =~ /<bv_start>(.*?)<bv_end>/is;
            ok(defined $block, "$t/results.htm: result block");
            like($block // '', qr/<<3-$_>>/, "$t/results.htm: block shows $_") for sort keys %G3;
            if ($kind ne 'offline') {
                like($text, qr/\$bvtrovati/, "$t/results.htm: count of articles found");
                like($text, qr/\$bvpagine/, "$t/results.htm: page links");
            } else {
                # Offline: the page is written by the browser; no template file is
                # named in it, so the pool leaves its links relative.
                unlike($text, qr/["' =](?:index|cerca|stile)\.(?:htm|css)["' >]/, "$t/results.htm: no listed name");
                # The block is used as the pool holds it: only result values.
                unlike($block // '', qr/<<[1245]-/, "$t/results.htm: block holds only result values");
            }
        } else {
            is($starts + $ends, 0, "$t/$page: no article block outside department models");
        }
        if ($page eq 'carrello.htm') {
            like($text, qr/<<1-java_carrello>>/, "$t/carrello.htm: shows the cart");
            like($text, qr/<<1-java_daticliente>>/, "$t/carrello.htm: loads the customer data");
            if ($kind eq 'offline') {
                like($text, qr/BvOrdineEmail/, "$t/carrello.htm: order by e-mail");
            } else {
                like($text, qr/action="<<1-CGIordine>>" method="post"/, "$t/carrello.htm: posts to the order script");
                like($text, qr/name="$_"/, "$t/carrello.htm: field $_") for qw(nome cognome email indirizzo cap citta privacy sito_web);
            }
        }
    }
    my $index = read_file("$dir/index.htm");
    like($index, qr/<<1-vetrina>>/, "$t/index.htm: shop window");
    like($index, qr/<<1-lingua$_>>/, "$t/index.htm: link to language $_") for 1 .. 4;
    my $m1 = read_file("$dir/modello1.htm");
    like($m1, qr/<<1-$_>>/, "$t/modello1.htm: $_") for qw(reparti repartimenu titolo sottopagine elenco);
    like($m1, qr/<<2-$_>>/, "$t/modello1.htm: $_")
        for qw(codice titolo prezzo iva immagine1 immagine2 novita offerta opzione1 nomeopzione1 listino);
    my $action = $kind eq 'offline' ? 'cerca.htm' : '<<1-CGIsearch>>';
    like($index, qr/action="\Q$action\E"[^>]*onsubmit="<<1-java_search>>"/, "$t: search form");
    if ($kind eq 'offline') {
        like(read_file("$dir/cerca.htm"), qr/src="js6<<1-IDlingua>>\.js"/, "$t/cerca.htm: loads the search data of the language");
    }

    if (-f "$dir/bvxo_menu.ini") {
        my @sections = read_file("$dir/bvxo_menu.ini") =~ /^\s*\[([^\]]*)\]\s*$/mg;
        my %known = map { $_ => 1 } ('top titles', 'top titles selected', 'top images', 'top images selected',
            'titles', 'titles selected', 'images', 'images selected', 'tab', 'children', 'nochildren', 'end');
        ok($known{lc $_}, "$t/bvxo_menu.ini: section [$_] is known") for @sections;
        like(read_file("$dir/bvxo_menu.ini"), qr/\r\n/, "$t/bvxo_menu.ini: CR LF lines");
    }
}

# ---- help pages opened by the program, and the template guide
for my $page ('index.htm', map { "pagine/$_.htm" } qw(reparti articoli sito internet template varianti ricerca
        lingue1 immagine rimuovi impostaftp ftpadv cartelleftp cartelle vetrina tag importa faq novita)) {
    my $path = "$DATA/help/$page";
    ok(-f $path, "help page $page");
    like(-f $path ? read_file($path) : '', qr/\A<!DOCTYPE html>.*<html lang="it">.*<h1>[^<]+<\/h1>/s, "help page $page has a title");
}
like(read_file("$DATA/template_catalogo.rtf"), qr/\A\{\\rtf1\\ansi/, 'template guide is RTF');

# ---- scripts compile once merged, in every language
my $dir = tempdir(CLEANUP => 1);
for my $l (@LANGS) {
    for my $s (qw(bvsearch.pl bvorder.pl)) {
        my $out = merge(read_file("$DATA/code/$s"), page_values(), $lng{$l});
        unlike($out, qr/<<[14]-/, "$s in $l: every tag merged");
        write_file("$dir/$s", $out);
        my $res = `"$^X" -c "$dir/$s" 2>&1`;
        like($res, qr/syntax OK/, "$s compiles with the texts of $l");
    }
}

SKIP: {
    my $node = (grep { -x "$_/node" } split /:/, $ENV{PATH} // '')[0];
    skip 'no JavaScript engine to check the page scripts', 3 * @LANGS unless $node;
    my %js = (java_valuta => qq{var valuta="EUR ";\r\nvar valuta2="";\r\nvar exch= 1;\r\nvar SecVal= 0;\r\nvar sepmigl=".";\r\nvar sepdec=",";\r\nvar PutDec= 1;\r\nvar PutDec2= 1;\r\n},
              negozio => 'Bottega Verde', java_minimo => ' 0');
    for my $l (@LANGS) {
        for my $s (qw(bvconfig.js bvvaluta.js bvnegozio.js)) {
            my $out = merge(read_file("$DATA/code/$s"), page_values(%js), $lng{$l});
            write_file("$dir/$s", $out);
            my $res = `"$node/node" --check "$dir/$s" 2>&1`;
            is($?, 0, "$s is valid JavaScript with the texts of $l") or diag $res;
        }
    }
}

done_testing();
