#!/usr/bin/perl
# The order script run as a CGI program with a stand-in for sendmail.
use strict;
use warnings;
use utf8;
use FindBin;
use lib "$FindBin::Bin/lib";
use File::Temp qw(tempdir);
use Encode qw(decode encode);
use MIME::Base64 qw(decode_base64);
use MIME::QuotedPrint qw(decode_qp);
use Test::More;
binmode(Test::More->builder->$_, ':encoding(UTF-8)') for qw(output failure_output todo_output);
use BvScripts qw(install_script run_cgi page_values form_body fake_sendmail read_file write_file pool_rewrite lng_texts
                 largest_cart);

my $dir = tempdir(CLEANUP => 1);
my $sendmail = fake_sendmail($dir);
my $out = "$dir/mail.txt";
my $SHOP = 'ordini@bottega.example';

# A price list as the build writes it: its lines, each ended by CR LF, and its closing line.
sub lista { join '', map { "$_\r\n" } @_, 'fine' }

# The price list the build writes beside the order script: the cart below at the catalogue's
# prices, a T-shirt whose sizes cost more, a sofa above a thousand, a scarf with two lists whose
# entries hold the cart's own separator, an article without a code (its title read from
# "Calice&trade; rosso"), one code on two articles, and prices whose VAT falls on half a cent.
my $PRICES = lista(
    "prezzi\t3\tN",
    "A\t11\tA1\tBlu T-shirt\t10.20\t22",
    "V\tTaglia\tS\t0.00\tM\t2.00\tXL\t3.50",
    "A\t12\tB7\tTazza “Caffè”\t8.50\t22",
    "A\t13\tC3\tDivano, tre posti\t1234.50\t22",
    "A\t14\tF5\tSciarpa\t10.00\t22",
    "V\tColore\tRosso\t0.00\tRosso, Blu\t1.00",
    "V\tTaglia\tM\t0.00\tXL\t2.00",
    "A\t15\t\tCalice™ rosso\t6.50\t22",
    "A\t16\tD4\tPiatto piano\t5.00\t22",
    "A\t17\tD4\tPiatto fondo\t6.00\t22",
    "A\t18\tR1\tSpezie\t11.25\t10",
    "A\t19\tR2\tLibro\t6.37\t4",
    "A\t20\tR3\tMatita\t0.75\t22");

# The list of the shop's second language: the same T-shirt under its English names.
my $PRICES_L2 = lista(
    "prezzi\t3\tN",
    "A\t11\tA1\tBlue T-shirt\t10.20\t22",
    "V\tSize\tS\t0.00\tM\t2.00\tXL\t3.50",
    "A\t15\t\tRed goblet\t6.50\t22");

# The order script of site 33E (IDnegozio names the language's script); prices => undef: without
# a price list; prices_l2: the second language's list; lingue: how many languages the lists' heads
# give the shop ("N" in a head), one for each list given unless said.
sub script {
    my (%over) = @_;
    my $prices = exists $over{prices} ? delete $over{prices} : $PRICES;
    my $prices2 = delete $over{prices_l2};
    my $prices3 = delete $over{prices_l3};
    my $prices4 = delete $over{prices_l4};
    my $lingue = delete $over{lingue} // (defined $prices2 ? 2 : 1);
    s/\Aprezzi\t3\tN(?=[\r\n])/prezzi\t3\t$lingue/ for grep { defined } $prices, $prices2;
    my $d = tempdir(DIR => $dir);
    my $values = page_values(perl_sendmail => $sendmail, %over);
    (my $shop = $values->{IDnegozio}) =~ s/_l[2-4]\z//;
    write_file("$d/prezzi$shop.csv", encode('UTF-8', $prices)) if defined $prices;
    write_file("$d/prezzi${shop}_l2.csv", encode('UTF-8', $prices2)) if defined $prices2;
    write_file("$d/prezzi${shop}_l3.csv", encode('UTF-8', $prices3)) if defined $prices3;
    write_file("$d/prezzi${shop}_l4.csv", encode('UTF-8', $prices4)) if defined $prices4;
    return install_script(script => 'bvorder.pl', dir => $d, values => $values);
}

my @customer = (
    nome => 'Mario', cognome => 'Rossi', indirizzo => 'Via Roma 1', cap => '00100',
    citta => 'Roma', telefono => '06 1234567', email => 'mario.rossi@example.org',
    pagamento => 'Bonifico bancario', privacy => '1',
);
my @cart = (
    righe => 2,
    art_codice_1 => 'A1', art_titolo_1 => 'Blu T-shirt', art_varianti_1 => 'Taglia: M',
    art_qta_1 => 2, art_prezzo_1 => '12.20', art_iva_1 => '22',
    art_codice_2 => 'B7', art_titolo_2 => 'Tazza “Caffè”', art_varianti_2 => '',
    art_qta_2 => 1, art_prezzo_2 => '8.50', art_iva_2 => '22',
);

# The script takes a few orders a minute from one address: each order is a customer of its own
# unless the fields name the address.
my $customers = 0;
sub new_address { sprintf('cliente%d.rossi@example.org', ++$customers) }
sub customer {
    my @c = @customer;
    $c[$_ + 1] = new_address() for grep { $c[$_] eq 'email' } map { 2 * $_ } 0 .. $#c / 2;
    return @c;
}
# More of the environment every order gets (the flood test fixes the script's clock).
our %order_env;

sub order {
    my ($script, @fields) = @_;
    my %over = (email => new_address(), @fields);
    my @pairs = (@customer, @cart);
    my %seen;
    my @merged;
    while (@pairs) {
        my ($k, $v) = splice @pairs, 0, 2;
        $seen{$k} = 1;
        push @merged, $k, exists $over{$k} ? $over{$k} : $v;
    }
    for (my $i = 0; $i < @fields; $i += 2) {
        push @merged, @fields[$i, $i + 1] unless $seen{ $fields[$i] };
    }
    return post($script, form_body(@merged), env => {%order_env});
}

# A body posted to the script as it is (length: the length announced; limit: the address space
# the script may take; input: see run_cgi; env: more of the environment), with the mail it sent.
sub post {
    my ($script, $body, %opt) = @_;
    unlink $out;
    my $r = run_cgi(script => $script, method => 'POST', body => $body, length => $opt{length},
                    limit => $opt{limit}, input => $opt{input},
                    env => { FAKE_SENDMAIL_OUT => $out, %{ $opt{env} // {} } });
    $r->{text} = decode('UTF-8', $r->{body});
    if (-e $out) {
        my ($args, $mail) = split /\n--\n/, read_file($out), 2;
        $r->{sent} = $mail;
        $r->{argv} = [ split /\0/, $args ];
        ($r->{head}, $r->{rawbody}) = split /\n\n/, $mail, 2;
        $r->{mailbody} = decode('UTF-8', decode_qp($r->{rawbody}));
        $r->{mail} = "$r->{head}\n\n$r->{mailbody}";
        ($r->{subject}) = $r->{head} =~ /^Subject: (.*(?:\n .*)*)$/m;
    }
    return $r;
}

my $s = script();

# An order sent to the script with the fields given: it reaches the shop with the lines, at the
# total, marked (a line and the subject) or not as said, and the script warns of nothing.
sub checked_order {
    my ($script, $what, $fields, $lines, $total, $marked) = @_;
    my $r = order($script, @$fields);
    is($r->{code}, 303, "$what: order sent") or diag $r->{text}, $r->{stderr};
    my @body = split /\n/, $r->{mailbody} // '';
    for my $l (@$lines) {
        ok((grep { $_ eq $l } @body), "$what: '$l'") or diag $r->{mailbody};
    }
    ok((grep { $_ eq "Totale: EUR $total" } @body), "$what: total $total") or diag $r->{mailbody};
    is(scalar(grep { /ATTENZIONE/ } @body) > 0, !!$marked, "$what: " . ($marked ? 'marked' : 'not marked'));
    is(($r->{subject} // '') =~ /PREZZI DA VERIFICARE/ ? 1 : 0, $marked, "$what: subject");
    is($r->{stderr}, '', "$what: no warnings");
}

# A good order reaches the shop and the customer goes to the thank-you page.
{
    my $r = order($s, email => 'mario.rossi@example.org');
    is($r->{code}, 303, 'redirect after the order') or diag $r->{text}, $r->{stderr};
    is($r->{headers}{location}, 'http://www.bottega.example/negozio/thankyou.htm', 'thank-you page of the shop');
    is_deeply($r->{argv}, ['-oi', '--', $SHOP], 'sendmail gets only the shop address');
    like($r->{head}, qr{^To: \Q$SHOP\E$}m, 'To: the shop');
    like($r->{head}, qr{^From: \Q$SHOP\E$}m, 'From: the shop');
    like($r->{head}, qr{^Reply-To: mario\.rossi\@example\.org$}m, 'Reply-To: the customer');
    like($r->{head}, qr{^Subject: Ordine dal sito - Bottega Verde - Mario Rossi$}m, 'subject');
    like($r->{head}, qr{^Content-Type: text/plain; charset=UTF-8$}m, 'plain text in UTF-8');
    unlike($r->{head}, qr{^(?:Bcc|Cc):}mi, 'no other recipients');
    like($r->{mailbody}, qr{^Nome: Mario$}m, 'customer data');
    like($r->{mailbody}, qr{^2 x \[A1\] Blu T-shirt \(Taglia: M\) - EUR 12,20 = EUR 24,40 \(IVA 22%\)$}m, 'first line of the cart');
    like($r->{mailbody}, qr{^1 x \[B7\] Tazza “Caffè” - EUR 8,50 = EUR 8,50}m, 'second line, non-ASCII kept');
    like($r->{mailbody}, qr{^Totale: EUR 32,90$}m, 'total of the cart');
    like($r->{mailbody}, qr{^IVA: EUR 5,93$}m, 'VAT share of prices that include VAT');
    like($r->{mailbody}, qr{Gentile cliente,\ngrazie per l'ordine\.}, 'confirmation text taken from the statements');
    like($r->{mailbody}, qr{Bottega Verde - ordini\@bottega\.example\n\z}, 'signature with its at sign');
}

# A subject that is not plain ASCII: encoded words of whole UTF-8 characters, folded, every line
# short enough; the order still reaches the shop.
sub subject_text {
    my ($subject) = @_;
    my @lines = split /\n/, $subject;
    my $first = shift @lines;
    my @problems;
    push @problems, 'first line too long' if length("Subject: $first") > 76;
    for (@lines) {
        push @problems, 'fold without a blank' unless /\A /;
        push @problems, 'folded line too long' if length > 76;
    }
    my $text = '';
    for my $word (map { split ' ' } $first, @lines) {
        my ($b64) = $word =~ /\A=\?UTF-8\?B\?([A-Za-z0-9+\/=]*)\?=\z/ or return (undef, "not an encoded word: $word");
        push @problems, "word longer than 75: $word" if length $word > 75;
        my $bytes = decode_base64($b64);
        my $part = eval { decode('UTF-8', $bytes, Encode::FB_CROAK) };
        return (undef, "word splits a character: $word") unless defined $part;
        $text .= $part;
    }
    return ($text, join(', ', @problems));
}

for my $c (
    ['Casa Lucenti', 'Nicolò', 'Rossi'],
    ['Bottega dell’Artigianato Ceramico di Caltagirone & Figli', 'Nicolò', 'Àlvarez-Çelik'],
    ['Casa Lucenti', 'Zoë', 'Ōtsuka 大塚 ☕ Ærø'],
    ['Casa Lucenti', 'Nicolò', 'R' . ('è' x 70)],
    ['Casa Lucenti', 'Ann', 'Rossi' . ('x' x 60)],
) {
    my ($shop, $nome, $cognome) = @$c;
    my $r = order(script(perl_shopname => encode('UTF-8', $shop)), nome => $nome, cognome => $cognome);
    is($r->{code}, 303, "$shop / $nome $cognome: order accepted") or diag $r->{text}, $r->{stderr};
    ok(defined $r->{subject}, "$shop / $nome $cognome: mail with a subject") or next;
    my ($text, $problems) = subject_text($r->{subject});
    is($text, "Ordine dal sito - $shop - $nome $cognome", "$shop / $nome $cognome: subject decodes as written");
    is($problems, '', "$shop / $nome $cognome: encoded words and folds valid");
    like($r->{mailbody}, qr{^Nome: \Q$nome\E$}m, "$shop / $nome $cognome: body intact");
}

# The lines of the customer's note in a mail's body, as they stand there.
sub note_lines {
    my ($mailbody) = @_;
    my ($quoted) = ($mailbody // '') =~ /\n== Note ==\n(.*?)(?:\n\n|\n?\z)/s;
    return defined $quoted ? split(/\n/, $quoted) : ();
}
# The columns a line takes in a mail program: a wide character of the Far East takes two.
sub columns {
    my ($line) = @_;
    my $n = 0;
    $n += /[\x{1100}-\x{115F}\x{2E80}-\x{A4CF}\x{AC00}-\x{D7A3}\x{F900}-\x{FAFF}\x{FF00}-\x{FF60}]/ ? 2 : 1 for split //, $line;
    return $n;
}
# Lines of a note that a mail program showing 72 columns or more does not wrap, each in the quote.
sub quoted_short {
    my (@lines) = @_;
    return join(', ', map { "'$_'" } grep { !/\A>(?: |\z)/ || columns($_) > 72 } @lines);
}

# A note with a line far longer than mail allows: every body line stays within 998 octets and
# the note arrives whole, its long line broken at blanks into lines a mail program shows as they
# are, each in the quote.
{
    my $line = join(' ', ('perché è così' x 3) x 40);
    my $note = "Prima riga\n$line\n\nUltima riga ";
    cmp_ok(length(encode('UTF-8', $line)), '>', 998, 'the note line is longer than a mail line');
    my $r = order($s, note => $note);
    is($r->{code}, 303, 'order with a long note line accepted');
    like($r->{head}, qr{^Content-Transfer-Encoding: quoted-printable$}m, 'body quoted-printable');
    my @long = grep { length > 998 } split /\n/, $r->{rawbody};
    is(scalar @long, 0, 'no body line longer than 998 octets');
    unlike($r->{rawbody}, qr/[^\x09\x0A\x20-\x7E]/, 'body is plain ASCII on the wire');
    my @lines = note_lines($r->{mailbody});
    is(quoted_short(@lines), '', 'every line of the note quoted and short') or diag $r->{mailbody};
    is_deeply([@lines[0, -2, -1]], ['> Prima riga', '>', '> Ultima riga '], 'the note\'s short lines as written');
    is(join(' ', map { s/\A> //r } @lines[1 .. $#lines - 2]), $line, 'the long line whole, broken at blanks');
}

# Prices without VAT: VAT is added to the total.
{
    my $r = order(script(java_ivacompresa => '0'));
    like($r->{mailbody}, qr{^Imponibile: EUR 32,90$}m, 'net amount');
    like($r->{mailbody}, qr{^IVA: EUR 7,24$}m, 'VAT added');
    like($r->{mailbody}, qr{^Totale: EUR 40,14$}m, 'total with VAT');
}

# Prices with VAT included but no rate known: the total alone.
{
    (my $norate = $PRICES) =~ s/\t22\r/\t0\r/g;
    my $r = order(script(prices => $norate), art_iva_1 => '', art_iva_2 => '0');
    like($r->{mailbody}, qr{^Totale: EUR 32,90$}m, 'total');
    unlike($r->{mailbody}, qr{^(?:IVA|Imponibile):}m, 'no VAT lines without rates');
}

# Every line is priced from the build's price list: the browser's price is only compared. A line
# that differs from the catalogue still reaches the shop, marked, and the subject says so.
{
    my $forged = 'ATTENZIONE: prezzo inviato %s diverso dal prezzo del catalogo %s';
    for my $c (
        # what, fields of the order, lines that must be in the mail, the total, marked
        ['correct order', [],
         ['2 x [A1] Blu T-shirt (Taglia: M) - EUR 12,20 = EUR 24,40 (IVA 22%)',
          '1 x [B7] Tazza “Caffè” - EUR 8,50 = EUR 8,50 (IVA 22%)'], '32,90', 0],
        ['forged price', [art_prezzo_1 => '0.01'],
         ['2 x [A1] Blu T-shirt (Taglia: M) - EUR 12,20 = EUR 24,40 (IVA 22%)',
          '   ' . sprintf($forged, '0,01', '12,20')], '32,90', 1],
        ['forged price, VAT rate left out', [art_prezzo_2 => '1', art_iva_2 => '0'],
         ['1 x [B7] Tazza “Caffè” - EUR 8,50 = EUR 8,50 (IVA 22%)',
          '   ' . sprintf($forged, '1,00', '8,50')], '32,90', 1],
        ['unknown code', [art_codice_2 => 'ZZ9', art_prezzo_2 => '0.50'],
         ['1 x [ZZ9] Tazza “Caffè”',
          '   ATTENZIONE: codice articolo ZZ9 assente dal catalogo, prezzo inviato 0,50 non verificato',
          'ATTENZIONE: 1 riga non compresa nel totale: articolo assente dal catalogo.'], '24,40', 1],
        ['variant surcharge', [art_varianti_1 => 'Taglia: XL', art_prezzo_1 => '13.70'],
         ['2 x [A1] Blu T-shirt (Taglia: XL) - EUR 13,70 = EUR 27,40 (IVA 22%)'], '35,90', 0],
        ['variant without its surcharge', [art_varianti_1 => 'Taglia: XL'],
         ['2 x [A1] Blu T-shirt (Taglia: XL) - EUR 13,70 = EUR 27,40 (IVA 22%)',
          '   ' . sprintf($forged, '12,20', '13,70')], '35,90', 1],
        ['variant not in the catalogue', [art_varianti_1 => 'Taglia: XXL', art_prezzo_1 => '10.20'],
         ['2 x [A1] Blu T-shirt (Taglia: XXL) - EUR 10,20 = EUR 20,40 (IVA 22%)',
          '   ATTENZIONE: varianti non riconosciute nel catalogo, prezzo senza supplementi delle varianti'],
         '28,90', 1],
        ['entries holding the separator', [righe => 1, art_codice_1 => 'F5', art_titolo_1 => 'Sciarpa',
                       art_varianti_1 => 'Colore: Rosso, Blu, Taglia: XL', art_qta_1 => 1, art_prezzo_1 => '13.00'],
         ['1 x [F5] Sciarpa (Colore: Rosso, Blu, Taglia: XL) - EUR 13,00 = EUR 13,00 (IVA 22%)'], '13,00', 0],
        ['one list left out', [righe => 1, art_codice_1 => 'F5', art_titolo_1 => 'Sciarpa',
                       art_varianti_1 => 'Colore: Rosso, Blu', art_qta_1 => 1, art_prezzo_1 => '11.00'],
         ['   ATTENZIONE: varianti non riconosciute nel catalogo, prezzo senza supplementi delle varianti',
          '   ' . sprintf($forged, '11,00', '10,00')], '10,00', 1],
        ['thousands', [righe => 1, art_codice_1 => 'C3', art_titolo_1 => 'Divano, tre posti',
                       art_varianti_1 => '', art_prezzo_1 => '1234.50'],
         ['2 x [C3] Divano, tre posti - EUR 1.234,50 = EUR 2.469,00 (IVA 22%)'], '2.469,00', 0],
    ) {
        my ($what, $fields, $lines, $total, $marked) = @$c;
        my $r = order($s, @$fields);
        is($r->{code}, 303, "$what: order sent") or diag $r->{text}, $r->{stderr};
        my @body = split /\n/, $r->{mailbody} // '';
        for my $l (@$lines) {
            ok((grep { $_ eq $l } @body), "$what: '$l'") or diag $r->{mailbody};
        }
        ok((grep { $_ eq "Totale: EUR $total" } @body), "$what: total $total from the catalogue")
            or diag $r->{mailbody};
        is(scalar(grep { /ATTENZIONE/ } @body) > 0, !!$marked, "$what: " . ($marked ? 'marked' : 'not marked'));
        is($r->{subject} =~ /PREZZI DA VERIFICARE/ ? 1 : 0, $marked, "$what: subject");
        ok((grep { $_ eq 'Importi calcolati con i prezzi del catalogo pubblicato.' } @body),
           "$what: says the prices were checked");
    }
}

# Lines that differ from the list reach the shop named as the catalogue names them, marked when
# what was posted is not what the catalogue's page shows; a line is priced from the list of the
# language it was added in, and a line of a cart kept before the language was posted is found in
# whichever list holds it.
{
    my $two = script(prices_l2 => $PRICES_L2);
    my $two_from_l2 = script(prices_l2 => $PRICES_L2, IDnegozio => '33E_l2');
    my $title = '   ATTENZIONE: titolo inviato "%s" diverso dal titolo del catalogo';
    my @line = (righe => 1, art_varianti_1 => '', art_qta_1 => 1, art_iva_1 => '22');
    for my $c (
        # what, script, fields, lines that must be in the mail, the total, marked
        ['article without a code, by its title', $s,
         [@line, art_codice_1 => '', art_titolo_1 => 'Calice™ rosso', art_prezzo_1 => '6.50'],
         ['1 x Calice™ rosso - EUR 6,50 = EUR 6,50 (IVA 22%)'], '6,50', 0],
        ['article without a code, title written as markup', $s,
         [@line, art_codice_1 => '', art_titolo_1 => 'Calice&trade; rosso', art_prezzo_1 => '6.50'],
         ['1 x Calice&trade; rosso',
          '   ATTENZIONE: articolo assente dal catalogo, prezzo inviato 6,50 non verificato'], '0,00', 1],
        ['title of another article on a code', $s,
         [@line, art_codice_1 => 'B7', art_titolo_1 => 'Divano, tre posti', art_prezzo_1 => '8.50'],
         ['1 x [B7] Tazza “Caffè” - EUR 8,50 = EUR 8,50 (IVA 22%)',
          sprintf($title, 'Divano, tre posti')], '8,50', 1],
        ['title with other blanks', $s,
         [@line, art_codice_1 => 'B7', art_titolo_1 => "Tazza\x{a0} “Caffè” ", art_prezzo_1 => '8.50'],
         ['1 x [B7] Tazza “Caffè” - EUR 8,50 = EUR 8,50 (IVA 22%)'], '8,50', 0],
        ['one code, two articles: the second by its title', $s,
         [@line, art_codice_1 => 'D4', art_titolo_1 => 'Piatto fondo', art_prezzo_1 => '6.00'],
         ['1 x [D4] Piatto fondo - EUR 6,00 = EUR 6,00 (IVA 22%)'], '6,00', 0],
        ['one code, two articles: a title of neither', $s,
         [@line, art_codice_1 => 'D4', art_titolo_1 => 'Servizio da tavola', art_prezzo_1 => '6.00'],
         ['1 x [D4] Piatto fondo - EUR 6,00 = EUR 6,00 (IVA 22%)',
          sprintf($title, 'Servizio da tavola')], '6,00', 1],
        ['line of language 2 sent to language 1', $two,
         [@line, art_codice_1 => 'A1', art_titolo_1 => 'Blue T-shirt', art_varianti_1 => 'Size: M',
          art_prezzo_1 => '12.20', art_lingua_1 => '2'],
         ['1 x [A1] Blue T-shirt (Size: M) - EUR 12,20 = EUR 12,20 (IVA 22%)'], '12,20', 0],
        ['both languages in one cart, from language 2', $two_from_l2,
         [righe => 2, art_codice_1 => 'A1', art_titolo_1 => 'Blue T-shirt', art_varianti_1 => 'Size: XL',
          art_qta_1 => 2, art_prezzo_1 => '13.70', art_iva_1 => '22', art_lingua_1 => '2',
          art_codice_2 => '', art_titolo_2 => 'Calice™ rosso', art_varianti_2 => '',
          art_qta_2 => 1, art_prezzo_2 => '6.50', art_iva_2 => '22', art_lingua_2 => '1'],
         ['2 x [A1] Blue T-shirt (Size: XL) - EUR 13,70 = EUR 27,40 (IVA 22%)',
          '1 x Calice™ rosso - EUR 6,50 = EUR 6,50 (IVA 22%)'], '33,90', 0],
        ['a language 2 line posted as language 1 is found in the other list', $two,
         [@line, art_codice_1 => 'A1', art_titolo_1 => 'Blue T-shirt', art_varianti_1 => 'Size: M',
          art_prezzo_1 => '12.20', art_lingua_1 => '1'],
         ['1 x [A1] Blue T-shirt (Size: M) - EUR 12,20 = EUR 12,20 (IVA 22%)'], '12,20', 0],
        ['line kept without its language, found in the other list', $two,
         [@line, art_codice_1 => 'A1', art_titolo_1 => 'Blue T-shirt', art_varianti_1 => 'Size: M',
          art_prezzo_1 => '12.20'],
         ['1 x [A1] Blue T-shirt (Size: M) - EUR 12,20 = EUR 12,20 (IVA 22%)'], '12,20', 0],
        ['line kept without its language, code-less, in the other list', $two,
         [@line, art_codice_1 => '', art_titolo_1 => 'Red goblet', art_prezzo_1 => '6.50'],
         ['1 x Red goblet - EUR 6,50 = EUR 6,50 (IVA 22%)'], '6,50', 0],
    ) {
        my ($what, $script, @expected) = @$c;
        checked_order($script, $what, @expected);
    }
}

# A line whose language has no list on the server keeps the browser's price and says so; the
# lines of the other language are checked.
{
    my $r = order(script(lingue => 2), righe => 2, art_titolo_1 => 'Blue T-shirt', art_varianti_1 => 'Size: M',
                  art_lingua_1 => '2', art_prezzo_1 => '0.01', art_lingua_2 => '1');
    is($r->{code}, 303, 'list of a language missing: order sent') or diag $r->{text}, $r->{stderr};
    my @body = split /\n/, $r->{mailbody} // '';
    ok((grep { $_ eq '2 x [A1] Blue T-shirt (Size: M) - EUR 0,01 = EUR 0,02 (IVA 22%)' } @body),
       "list of a language missing: the browser's price") or diag $r->{mailbody};
    ok((grep { $_ eq '   ATTENZIONE: prezzo inviato non verificato: elenco dei prezzi della sua lingua assente o illeggibile sul server' } @body),
       'list of a language missing: the line is marked') or diag $r->{mailbody};
    ok((grep { $_ eq '1 x [B7] Tazza “Caffè” - EUR 8,50 = EUR 8,50 (IVA 22%)' } @body),
       'list of a language missing: the other line checked');
    ok((grep { /^ATTENZIONE: non è stato possibile verificare i prezzi con il catalogo .*righe segnate/ } @body),
       'list of a language missing: says which were not checked') or diag $r->{mailbody};
    like($r->{subject}, qr{PREZZI DA VERIFICARE}, 'list of a language missing: subject');
}

# Whatever a customer posts with a line, it is looked up in the lists of the languages the shop
# has, never in one a removed language left behind (here its whisk still costs 7,90); a price the
# catalogue cannot confirm never enters the total unmarked, and a line that matches several
# articles equally is never told apart by its price.
{
    my $shop = lista("prezzi\t3\tN",
        "A\t11\tA1\tBlu T-shirt\t10.20\t22", "V\tTaglia\tS\t0.00\tM\t2.00\tXL\t3.50",
        "A\t31\tW1\tFrusta\t15.80\t22", "A\t32\t\tPiatto in gres\t8.90\t22", "A\t33\t\tPiatto in gres\t9.50\t22");
    my $stale = lista("prezzi\t3\t3",
        "A\t31\tW1\tWhisk\t7.90\t22", "A\t34\t\tWhisk\t7.90\t22", "A\t35\tZZ9\tCheap\t0.50\t22");
    my $three = script(prices => $shop, prices_l2 => $PRICES_L2, prices_l3 => $stale);
    my $forged = '   ATTENZIONE: prezzo inviato %s diverso dal prezzo del catalogo %s';
    my $language = '   ATTENZIONE: lingua "%s" inviata con la riga, che il negozio non ha: riga cercata negli elenchi delle lingue del negozio';
    my $tshirt = '1 x [A1] Blu T-shirt (Taglia: M) - EUR 12,20 = EUR 12,20 (IVA 22%)';
    my @tshirt = (righe => 1, art_codice_1 => 'A1', art_titolo_1 => 'Blu T-shirt', art_varianti_1 => 'Taglia: M',
                  art_qta_1 => 1, art_iva_1 => '22');
    my @line = (righe => 1, art_varianti_1 => '', art_qta_1 => 1, art_iva_1 => '22');
    my @rows = (
        # what, fields, lines that must be in the mail, the total, marked
        (map { my $l = $_;
               ["forged price, language '$l'", [@tshirt, art_prezzo_1 => '0.01', art_lingua_1 => $l],
                [$tshirt, sprintf($language, $l), sprintf($forged, '0,01', '12,20')], '12,20', 1] }
             qw(0 3 4 5 x 1a)),
        ['honest line, language the shop has', [@tshirt, art_prezzo_1 => '12.20', art_lingua_1 => '1'],
         [$tshirt], '12,20', 0],
        ['honest line, language the shop no longer has', [@tshirt, art_prezzo_1 => '12.20', art_lingua_1 => '3'],
         [$tshirt, sprintf($language, '3')], '12,20', 1],
        ['unknown code, language 3', [@line, art_codice_1 => 'ZZ9', art_titolo_1 => 'Cheap', art_prezzo_1 => '0.50',
                                      art_lingua_1 => '3'],
         ['1 x [ZZ9] Cheap', '   ATTENZIONE: codice articolo ZZ9 assente dal catalogo, prezzo inviato 0,50 non verificato'],
         '0,00', 1],
        ['whisk at its stale price, language 3', [@line, art_codice_1 => 'W1', art_titolo_1 => 'Whisk',
                                                  art_prezzo_1 => '7.90', art_lingua_1 => '3'],
         ['1 x [W1] Frusta - EUR 15,80 = EUR 15,80 (IVA 22%)', sprintf($forged, '7,90', '15,80')], '15,80', 1],
        ['whisk at its stale price, no language, empty title', [@line, art_codice_1 => 'W1', art_titolo_1 => '',
                                                                 art_prezzo_1 => '7.90'],
         ['1 x [W1] Frusta - EUR 15,80 = EUR 15,80 (IVA 22%)', sprintf($forged, '7,90', '15,80')], '15,80', 1],
        ['code-less whisk of the removed language', [@line, art_codice_1 => '', art_titolo_1 => 'Whisk',
                                                     art_prezzo_1 => '7.90', art_lingua_1 => '3'],
         ['1 x Whisk', '   ATTENZIONE: articolo assente dal catalogo, prezzo inviato 7,90 non verificato'], '0,00', 1],
        (map { my ($sent, $total) = @$_;
               ["two code-less articles of one title, posted at $sent",
                [@line, art_codice_1 => '', art_titolo_1 => 'Piatto in gres', art_prezzo_1 => $sent],
                ["1 x Piatto in gres - EUR $total = EUR $total (IVA 22%)",
                 '   ATTENZIONE: riga non univoca: corrisponde a 2 articoli del catalogo, con prezzi 8,90, 9,50'],
                $total, 1] }
             ['8.90', '8,90'], ['9.50', '9,50'], ['1.00', '9,50']),
    );
    checked_order($three, @$_) for @rows;
}

# The article's key, written by the build in the cart's data, decides which article a line is:
# a forged language never turns the dear article into the cheap one whose title in another
# language is the same. An article without a code and without a title in the line's language is
# ordered by its key and named by its first language's title. A line without a key that matches
# articles in several languages is marked.
{
    my $it = lista("prezzi\t3\tN", "A\t41\t\tVaso\t9.00\t22", "A\t42\t\tCoppa d'argento\t99.00\t22",
                   "A\t43\t\tLanterna\t25.00\t22", "V\tColore\tRosso\t0.00\tBlu\t1.50");
    my $en = lista("prezzi\t3\tN", "A\t41\t\tBowl\t9.00\t22", "A\t42\t\tVaso\t99.00\t22",
                   "A\t43\t\t\t25.00\t22", "V\tColour\tRed\t0.00\tBlue\t1.50");
    my $two = script(prices => $it, prices_l2 => $en);
    my @line = (righe => 1, art_codice_1 => '', art_varianti_1 => '', art_qta_1 => 1, art_iva_1 => '22');
    my $forged = '   ATTENZIONE: prezzo inviato %s diverso dal prezzo del catalogo %s';
    my $univoca = '   ATTENZIONE: riga non univoca: corrisponde a 2 articoli del catalogo, con prezzi %s';
    for my $c (
        # what, fields, lines that must be in the mail, the total, marked
        ['dear article ordered from its page', [@line, art_chiave_1 => '42', art_titolo_1 => 'Vaso',
                                                 art_prezzo_1 => '99.00', art_lingua_1 => '2'],
         ['1 x Vaso - EUR 99,00 = EUR 99,00 (IVA 22%)'], '99,00', 0],
        ['its language changed to the cheap one\'s', [@line, art_chiave_1 => '42', art_titolo_1 => 'Vaso',
                                                      art_prezzo_1 => '9.00', art_lingua_1 => '1'],
         ['1 x Vaso - EUR 99,00 = EUR 99,00 (IVA 22%)', sprintf($forged, '9,00', '99,00')], '99,00', 1],
        ['its key left out', [@line, art_titolo_1 => 'Vaso', art_prezzo_1 => '9.00', art_lingua_1 => '1'],
         ['1 x Vaso - EUR 9,00 = EUR 9,00 (IVA 22%)', sprintf($univoca, '9,00, 99,00')], '9,00', 1],
        ['its key left out, another price', [@line, art_titolo_1 => 'Vaso', art_prezzo_1 => '1.00',
                                             art_lingua_1 => '1'],
         ['1 x Vaso - EUR 99,00 = EUR 99,00 (IVA 22%)', sprintf($univoca, '9,00, 99,00'),
          sprintf($forged, '1,00', '99,00')], '99,00', 1],
        ['no code, no English title, from the English page', [@line, art_chiave_1 => '43', art_titolo_1 => '',
                                     art_varianti_1 => 'Colour: Blue', art_prezzo_1 => '26.50', art_lingua_1 => '2'],
         ['1 x Lanterna (Colour: Blue) - EUR 26,50 = EUR 26,50 (IVA 22%)'], '26,50', 0],
        # Found as a line without a key is: by its title, which two articles have.
        ['a key the catalogue no longer has', [@line, art_chiave_1 => '44', art_titolo_1 => 'Vaso',
                                               art_prezzo_1 => '9.00', art_lingua_1 => '1'],
         ['1 x Vaso - EUR 9,00 = EUR 9,00 (IVA 22%)',
          '   ATTENZIONE: chiave articolo 44 non trovata nel catalogo: riga cercata per codice o titolo',
          sprintf($univoca, '9,00, 99,00')], '9,00', 1],
        ['an old line without key, code or title', [@line, art_titolo_1 => '', art_prezzo_1 => '25.00'],
         ['   ATTENZIONE: articolo assente dal catalogo, prezzo inviato 25,00 non verificato'], '0,00', 1],
    ) {
        checked_order($two, @$c);
    }
    for my $bad ('4x', '1 2', '9' x 20) {
        my $r = order($two, @line, art_chiave_1 => $bad, art_titolo_1 => 'Vaso', art_prezzo_1 => '9.00');
        is($r->{code}, 400, "key '$bad' refused");
    }
}

# A line whose key the catalogue does not hold (an article cut and pasted into another department
# takes a new key; a key of another shop) is found as a line without a key is: by its code, else
# its title; priced from the catalogue, in the total, marked for its key, never "absent" while its
# code is there.
{
    my $key = '   ATTENZIONE: chiave articolo %s non trovata nel catalogo: riga cercata per codice o titolo';
    my $forged = '   ATTENZIONE: prezzo inviato %s diverso dal prezzo del catalogo %s';
    my @line = (righe => 1, art_varianti_1 => '', art_qta_1 => 1, art_iva_1 => '22', art_lingua_1 => '1');
    for my $c (
        # what, fields, lines that must be in the mail, the total, code absent
        ['moved article, by its code', [@line, art_chiave_1 => '90', art_codice_1 => 'B7',
                                        art_titolo_1 => 'Tazza “Caffè”', art_prezzo_1 => '8.50'],
         ['1 x [B7] Tazza “Caffè” - EUR 8,50 = EUR 8,50 (IVA 22%)', sprintf($key, 90)], '8,50', 0],
        ['moved article with a variant surcharge', [@line, art_chiave_1 => '91', art_codice_1 => 'A1',
                                                    art_titolo_1 => 'Blu T-shirt', art_varianti_1 => 'Taglia: XL',
                                                    art_prezzo_1 => '13.70'],
         ['1 x [A1] Blu T-shirt (Taglia: XL) - EUR 13,70 = EUR 13,70 (IVA 22%)', sprintf($key, 91)], '13,70', 0],
        ['moved article without a code, by its title', [@line, art_chiave_1 => '92', art_codice_1 => '',
                                                        art_titolo_1 => 'Calice™ rosso', art_prezzo_1 => '6.50'],
         ['1 x Calice™ rosso - EUR 6,50 = EUR 6,50 (IVA 22%)', sprintf($key, 92)], '6,50', 0],
        ["another shop's key with a real code, a price of its own", [@line, art_chiave_1 => '-7',
                                        art_codice_1 => 'C3', art_titolo_1 => 'Divano, tre posti', art_prezzo_1 => '1.00'],
         ['1 x [C3] Divano, tre posti - EUR 1.234,50 = EUR 1.234,50 (IVA 22%)', sprintf($key, -7),
          sprintf($forged, '1,00', '1.234,50')], '1.234,50', 0],
        ['key and code both unknown', [@line, art_chiave_1 => '93', art_codice_1 => 'ZZ9',
                                       art_titolo_1 => 'Tazza “Caffè”', art_prezzo_1 => '0.50'],
         ['1 x [ZZ9] Tazza “Caffè”', sprintf($key, 93),
          '   ATTENZIONE: codice articolo ZZ9 assente dal catalogo, prezzo inviato 0,50 non verificato'], '0,00', 1],
    ) {
        my ($what, $fields, $lines, $total, $absent) = @$c;
        checked_order($s, $what, $fields, $lines, $total, 1);
        my $r = order($s, @$fields);
        is(scalar(() = ($r->{mailbody} // '') =~ /assente dal catalogo/g), $absent ? 2 : 0,
           "$what: " . ($absent ? 'the code said absent' : 'never said absent'));
    }
}

# Every cart the pages can fill goes through: the lines of every article and variant of a shop,
# and variant texts as long as the catalogue's entries make them.
{
    my @big = (righe => 500);
    for my $i (1 .. 500) {
        push @big, "art_chiave_$i" => 11, "art_codice_$i" => 'A1', "art_titolo_$i" => 'Blu T-shirt',
                   "art_varianti_$i" => 'Taglia: M', "art_qta_$i" => 1, "art_prezzo_$i" => '12.20',
                   "art_iva_$i" => '22', "art_lingua_$i" => '1';
    }
    checked_order($s, '500 lines', \@big, ['1 x [A1] Blu T-shirt (Taglia: M) - EUR 12,20 = EUR 12,20 (IVA 22%)'],
                  '6.100,00', 0);
    my $voce = 'è' x 267;
    my $long = script(prices => lista("prezzi\t3\t1", "A\t51\tL1\tTenda\t40.00\t22",
                                      "V\tStoffa\t$voce\t0.00", "V\tColore\t${voce}x\t2.00"));
    checked_order($long, 'entries of 267 characters',
                  [righe => 1, art_chiave_1 => '51', art_codice_1 => 'L1', art_titolo_1 => 'Tenda',
                   art_varianti_1 => "Stoffa: $voce, Colore: ${voce}x", art_qta_1 => 1, art_prezzo_1 => '42.00',
                   art_iva_1 => '22'],
                  ["1 x [L1] Tenda (Stoffa: $voce, Colore: ${voce}x) - EUR 42,00 = EUR 42,00 (IVA 22%)"], '42,00', 0);
}

# The largest cart the cart sends (its own reckoning: 500 lines whose texts, every character
# counted as its widest percent-encoded form, fill its 2 MB beside the room kept for the
# customer's fields) is answered and mailed by a script that may take no more than 16 MB of
# address space, as shared hosts allow: with the lines as the catalogue has them, with every
# title changed since the cart was filled (each line then carries its mark too), in a shop of
# four languages (each line looked up in every language's list, of texts as long) and with a
# UTF-8 locale in the server's environment.
{
    my ($list) = largest_cart();
    my $one = script(prices => lista("prezzi\t3\t1", @$list));
    my $four = script(prices => lista("prezzi\t3\t4", @$list),
                      map { my $n = $_;
                            ("prices_l$n" => lista("prezzi\t3\t4", map { s/\A(A\t[^\t]*\t[^\t]*\t)Articolo /$1Item$n /r
                                                                      =~ s/\AV\tColore\t/V\tColour$n\t/r } @$list)) } 2 .. 4);
    my $italian = (grep { /\Ait_IT\.utf-?8\n?\z/i } `locale -a 2>/dev/null`) ? 'it_IT.UTF-8' : 'C.UTF-8';
    for my $c (
        # what, script, titles changed, the environment's locale
        ['largest cart', $one, 0, undef],
        ['largest cart, every title changed since', $one, 1, undef],
        ['largest cart, 4 languages, C.UTF-8', $four, 0, 'C.UTF-8'],
        ["largest cart, 4 languages, every title changed since, $italian", $four, 1, $italian],
    ) {
        my ($what, $big, $changed, $locale) = @$c;
        my @fields = (@customer, note => 'è' x 4000, righe => 500, @{ (largest_cart(changed => $changed))[1] });
        my $body = form_body(@fields);
        cmp_ok(length $body, '>', 1_950_000, "$what: a body near the cart's 2 MB");
        my $r = post($big, $body, limit => 16777216, env => { defined $locale ? (LANG => $locale) : () });
        is($r->{code}, 303, "$what: answered within 16 MB") or diag $r->{text}, $r->{stderr};
        my @body = split /\n/, $r->{mailbody} // '';
        my %mailed = map { /^999 x \[(C[0-9]+)\] Articolo [0-9]+ è+ \(Colore: à+\) - EUR 11,50 = EUR 11\.488,50 \(IVA 22%\)$/
                           ? ($1 => 1) : () } @body;
        is(scalar keys %mailed, 500, "$what: every line mailed at the catalogue's price");
        ok((grep { $_ eq 'Totale: EUR 5.744.250,00' } @body), "$what: total") or diag $r->{mailbody};
        is(scalar(grep { /^   ATTENZIONE: titolo inviato "Articolo [0-9]+ é+" diverso/ } @body), $changed ? 500 : 0,
           "$what: marks");
        my @lines = note_lines($r->{mailbody});
        is(join('', map { s/\A> //r } @lines), 'è' x 4000, "$what: the note whole");
        is(quoted_short(@lines), '', "$what: the note in short quoted lines");
    }
}

# A mail is handed to the mail program whole or not at all: it is made whole before the program
# starts, in a temporary file, or, where no temporary file can be made (TMPDIR unset, /tmp
# read-only, as some hosts run their scripts), in a pipe when it fits there; a
# larger one is refused and nothing is sent. The script killed once the program reads (a host's
# time limit) leaves the mail whole.
{
    my $titolo = 'Articolo numero %d' . ' di prova' x 12;
    my $many = script(prices => lista("prezzi\t3\t1", map { ("A\t$_\tK$_\t" . sprintf($titolo, $_) . "\t10.00\t22",
                                                           "V\tTaglia\tS\t0.00\tM\t2.00") } 1 .. 500));
    my @many = (righe => 500, map { ("art_chiave_$_" => $_, "art_codice_$_" => "K$_", "art_titolo_$_" => sprintf($titolo, $_),
                                     "art_varianti_$_" => 'Taglia: M', "art_qta_$_" => 1, "art_prezzo_$_" => '12.00',
                                     "art_iva_$_" => '22', "art_lingua_$_" => 1) } 1 .. 500);
    my $largest = script(prices => lista("prezzi\t3\t1", @{ (largest_cart())[0] }));
    my @largest = (righe => 500, @{ (largest_cart())[1] });
    my $dir_read_only = sub {
        my ($script) = @_;
        (my $folder = $script) =~ s{/[^/]+\z}{};
        (my $record = $out) =~ s{/[^/]+\z}{};
        return ['unshare', '--mount', 'sh', '-c',
                'set -e; mount --bind /tmp /tmp; mount -o remount,bind,ro /tmp; '
              . 'mount --bind "$1" "$1"; mount -o remount,bind,rw "$1"; cd "$2"; shift 2; exec "$@"',
                'sh', $record, $folder];
    };
    my $probe = run_cgi(script => $s, method => 'POST', body => form_body(customer(), @cart),
                        prefix => $dir_read_only->($s), env => { FAKE_SENDMAIL_OUT => $out });
    SKIP: {
        skip "no mount namespace with a read-only /tmp here (needs root and unshare): $probe->{stderr}", 1
            unless $probe->{code} == 303 && $probe->{stderr} eq '';
        for my $c (
            # what, script, fields, killed once the mail program reads, mailed
            ['an order', $s, \@cart, 0, 1],
            ['an order of 500 lines, the script killed', $many, \@many, 1, 1],
            ['the largest order', $largest, \@largest, 0, 0],
        ) {
            my ($what, $script, $fields, $kill, $mailed) = @$c;
            my $body = form_body(customer(), @$fields);
            my $whole = post($script, $body);
            ok(defined $whole->{sent}, "$what: mailed with a temporary file");
            unlink $out;
            my $r = run_cgi(script => $script, method => 'POST', body => $body, prefix => $dir_read_only->($script),
                            env => { FAKE_SENDMAIL_OUT => $out, FAKE_SENDMAIL_KILL => $kill });
            my $sent = -e $out ? (split /\n--\n/, read_file($out), 2)[1] : undef;
            if ($mailed) {
                cmp_ok(length $whole->{sent}, '>', 65536, "$what: a mail longer than a pipe's first block") if $kill;
                is($r->{code}, 303, "$what: answered") unless $kill;
                ok(defined $sent && $sent eq $whole->{sent}, "$what: without a temporary file, the same mail whole");
            } else {
                cmp_ok(length $whole->{sent}, '>', 1 << 20, "$what: a mail longer than a pipe can hold");
                is($r->{code}, 500, "$what: without a temporary file, refused");
                like(decode('UTF-8', $r->{body}), qr{Non è stato possibile inviare l&#39;ordine}, "$what: says so");
                like($r->{stderr}, qr{nessun file temporaneo}, "$what: the server's log says why");
                ok(!-e $out, "$what: no mail");
            }
        }
    }
    # Killed once the mail program reads, with a temporary file too.
    my $body = form_body(customer(), @many);
    my $whole = post($many, $body);
    unlink $out;
    run_cgi(script => $many, method => 'POST', body => $body, env => { FAKE_SENDMAIL_OUT => $out, FAKE_SENDMAIL_KILL => 1 });
    my $sent = -e $out ? (split /\n--\n/, read_file($out), 2)[1] : undef;
    ok(defined $sent && $sent eq $whole->{sent}, 'an order of 500 lines, the script killed: the mail whole');
}

# Numbers are ASCII digits: a digit of another script (fullwidth, Arabic-Indic, Devanagari,
# Bengali, Thai, mathematical) is never read as one, and such a line is never mailed as written.
{
    for my $c (
        [art_qta_1 => "1\x{FF12}"], [art_qta_1 => "9\x{0669}"], [art_qta_1 => "\x{0967}"],
        [art_chiave_1 => "1\x{FF11}"], [art_chiave_1 => "\x{09E7}\x{09E8}"],
        [art_prezzo_1 => "12.2\x{FF10}"], [art_prezzo_1 => "\x{0E51}2.20"],
        [art_iva_1 => "2\x{0662}"], [art_iva_1 => "\x{1D7D0}\x{1D7D0}"],
        [righe => "\x{FF12}"], [righe => "2\x{0966}"],
    ) {
        my ($field, $value) = @$c;
        my $shown = join '', map { $_ < 0x80 ? chr : sprintf('\\x{%X}', $_) } map { ord } split //, $value;
        my $r = order($s, %{ { art_chiave_1 => 11, $field => $value } });
        is($r->{code}, 400, "$field '$shown' refused");
        ok(!-e $out, "$field '$shown': no mail");
    }
    my $r = order($s, art_lingua_1 => "\x{0661}");
    is($r->{code}, 303, 'a language of another script\'s digit: order sent') or diag $r->{text}, $r->{stderr};
    like($r->{mailbody}, qr{^   ATTENZIONE: lingua "\x{0661}" inviata con la riga, che il negozio non ha}m,
         'a language of another script\'s digit: marked');
    my $l = post($s, form_body(customer(), @cart), length => encode('UTF-8', "4\x{FF10}0"));
    is($l->{code}, 400, 'a length of other digits refused');
    like($l->{text}, qr{La lunghezza dei dati indicata dalla richiesta non è valida}, 'a length of other digits: said so');
}

# A line whose own language's list is missing or cut on the server is never repriced from another
# language's list without its variants, nor blamed for what the server lacks: it keeps the
# browser's price, marked with the cause, and the other lines are checked. Without any list no
# line is blamed for its language either: the mail says once that nothing could be checked.
{
    my @two = (righe => 2, art_chiave_1 => 11, art_titolo_1 => 'Blue T-shirt', art_varianti_1 => 'Size: XL',
               art_qta_1 => 1, art_prezzo_1 => '13.70', art_lingua_1 => '2', art_chiave_2 => 12, art_lingua_2 => '1');
    my $cause = '   ATTENZIONE: prezzo inviato non verificato: elenco dei prezzi della sua lingua assente o illeggibile sul server';
    for my $c (['missing', script(lingue => 2)], ['cut', script(prices_l2 => $PRICES_L2 =~ s/fine\r\n\z//r)]) {
        my ($what, $script) = @$c;
        my $r = order($script, @two);
        is($r->{code}, 303, "list of language 2 $what: order sent") or diag $r->{text}, $r->{stderr};
        my @body = split /\n/, $r->{mailbody} // '';
        ok((grep { $_ eq '1 x [A1] Blue T-shirt (Size: XL) - EUR 13,70 = EUR 13,70 (IVA 22%)' } @body),
           "list of language 2 $what: the line as sent") or diag $r->{mailbody};
        ok((grep { $_ eq $cause } @body), "list of language 2 $what: the cause named");
        is(scalar(grep { /^   ATTENZIONE: (?!prezzo inviato non verificato: elenco)/ } @body), 0,
           "list of language 2 $what: nothing blamed on the customer") or diag $r->{mailbody};
        ok((grep { $_ eq '1 x [B7] Tazza “Caffè” - EUR 8,50 = EUR 8,50 (IVA 22%)' } @body),
           "list of language 2 $what: the other line checked");
        ok((grep { $_ eq 'Totale: EUR 22,20' } @body), "list of language 2 $what: total");
    }
    for my $c (['no list', undef], ['list cut', $PRICES =~ s/fine\r\n\z//r]) {
        my ($what, $prices) = @$c;
        my $r = order(script(prices => $prices), @two);
        is($r->{code}, 303, "$what, lines of both languages: order sent") or diag $r->{text}, $r->{stderr};
        unlike($r->{mailbody}, qr/^   ATTENZIONE/m, "$what, lines of both languages: no line marked");
        like($r->{mailbody}, qr{^ATTENZIONE: non è stato possibile verificare i prezzi con il catalogo \(elenco dei prezzi assente o illeggibile sul server\): importi come inviati dal browser\.$}m,
             "$what, lines of both languages: said once");
    }
}

# Whatever a body holds or announces, the script answers within a host's 16 MB and mails only
# an order read whole: what follows the announced length is not read, a body that ends before it
# is refused, pairs without "=" or of fields it does not read are passed over, and a value longer
# than its field can be is refused without being kept.
{
    my $form = form_body(customer(), @cart);
    my $x = 'x' x 2_000_000;
    for my $c (
        # what, body, length announced, status
        ['body longer than announced', "$form&note=$x", length $form, 303],
        ['body shorter than announced', $form, length($form) + 100, 400],
        ['pairs without "=" and empty ones', "sconosciuto&&=&$form&&", undef, 303],
        ['a field without "=" first', "privacy&$form", undef, 400],
        ['a huge value of a field not read', "$form&extra=$x", undef, 303],
        ['a huge name', "$x=1&$form", undef, 303],
        ['a huge note', "$form&note=$x", undef, 400],
        ['a huge title', "art_titolo_1=$x&$form", undef, 400],
        ['nothing but separators', '&' x 2_000_000, undef, 400],
        ['more fields than a form has', join('&', map { "x$_=1" } 1 .. 5000) . "&$form", undef, 400],
    ) {
        my ($what, $body, $length, $status) = @$c;
        my $r = post($s, $body, length => $length, limit => 16777216);
        is($r->{code}, $status, "$what: answered $status") or diag $r->{text}, $r->{stderr};
        if ($status == 303) {
            like($r->{mailbody}, qr{^2 x \[A1\] Blu T-shirt \(Taglia: M\) - EUR 12,20 = EUR 24,40 \(IVA 22%\)$}m,
                 "$what: the order mailed") or diag $r->{mailbody};
            unlike($r->{mailbody}, qr/xxx/, "$what: nothing of what was passed over");
        } else {
            ok(!-e $out, "$what: no mail");
        }
    }
}

# What follows the announced body on the script's input (a line end, a request pipelined behind
# it, a forger's mail) is never read nor mailed, however the server hands the body over: the mail
# is the same, byte for byte, as the one of the body alone. One customer sends them all, each to
# a script of its own (a script takes a few orders a minute from one address).
{
    my $form = form_body(@customer, @cart, note => "Consegna al mattino\nGrazie");
    my $alone = post(script(), $form);
    like($alone->{mailbody}, qr{^Totale: EUR 32,90$}m, 'the body alone: mailed');
    my $forged = "To: $SHOP\nSubject: Ordine\n\n1 x [A1] Blu T-shirt - EUR 0,01\nTotale: EUR 0,01\n" x 40;
    for my $input (qw(pipe file socket)) {
        for my $c (
            # what follows the body
            ['a line end', "\r\n"],
            ['a pipelined request', "POST /cgi-bin/bvorder33E.pl HTTP/1.1\r\nHost: www.bottega.example\r\n"
                                    . "Content-Length: " . length($form) . "\r\n\r\n$form"],
            ["a forger's mail", "\r\n$forged"],
            ['2 MB more', 'x' x 2_100_000],
        ) {
            my ($what, $extra) = @$c;
            my $r = post(script(), $form . $extra, length => length $form, input => $input);
            is($r->{code}, 303, "$input, $what: order sent") or diag $r->{text}, $r->{stderr};
            ok(defined $r->{sent} && $r->{sent} eq $alone->{sent}, "$input, $what: the mail of the body alone")
                or diag $r->{sent};
        }
    }
}

# The list of a big shop is read in blocks: the lines' articles are found wherever the blocks
# end, with any line ends, and a list without its closing line is not taken as whole.
for my $c (['CR LF', "\r\n"], ['CR', "\r"]) {
    my ($what, $end) = @$c;
    my @righe = ("prezzi\t3\t1");
    for my $i (1 .. 20000) {
        push @righe, "A\t$i\tG$i\tArticolo numero $i\t" . sprintf('%d.%02d', $i % 90 + 1, $i % 100) . "\t22",
                     "V\tTaglia\tS\t0.00\tM\t1.00";
    }
    (my $big = lista(@righe)) =~ s/\r\n/$end/g;
    cmp_ok(length $big, '>', 4 * 262144, "$what: list of several blocks");
    my @fields = (righe => 3);
    my $n = 0;
    for my $i (1, 8734, 20000) {
        $n++;
        push @fields, "art_chiave_$n" => ($n == 2 ? '' : $i), "art_codice_$n" => "G$i",
                      "art_titolo_$n" => "Articolo numero $i", "art_varianti_$n" => 'Taglia: M',
                      "art_qta_$n" => 1, "art_prezzo_$n" => '0.01', "art_iva_$n" => '22';
    }
    my $r = order(script(prices => $big), @fields);
    my @body = split /\n/, $r->{mailbody} // '';
    for my $l ('1 x [G1] Articolo numero 1 (Taglia: M) - EUR 3,01 = EUR 3,01 (IVA 22%)',
               '1 x [G8734] Articolo numero 8734 (Taglia: M) - EUR 6,34 = EUR 6,34 (IVA 22%)',
               '1 x [G20000] Articolo numero 20000 (Taglia: M) - EUR 22,00 = EUR 22,00 (IVA 22%)') {
        ok((grep { $_ eq $l } @body), "$what: '$l'") or diag $r->{mailbody};
    }
    (my $cut = $big) =~ s/fine$end\z//;
    my $c2 = order(script(prices => $cut), @fields);
    like($c2->{mailbody}, qr{^ATTENZIONE: non è stato possibile verificare i prezzi con il catalogo}m,
         "$what: a list without its closing line is not read");
}

# The lists are read whatever a server's text transfer did to their line ends.
for my $c (['LF', "\n"], ['CR', "\r"], ['CR CR LF', "\r\r\n"]) {
    my ($what, $end) = @$c;
    (my $prices = $PRICES) =~ s/\r\n/$end/g;
    my $r = order(script(prices => $prices), art_prezzo_1 => '0.01');
    like($r->{mailbody}, qr{^2 x \[A1\] Blu T-shirt \(Taglia: M\) - EUR 12,20 = EUR 24,40 }m,
         "list with $what line ends: priced from the catalogue") or diag $r->{mailbody};
    unlike($r->{mailbody}, qr{non è stato possibile verificare}, "list with $what line ends: read");
}

# The English script writes its warnings in English.
{
    my $en = install_script(script => 'bvorder.pl', dir => tempdir(DIR => $dir), lng => lng_texts('Inglese'),
        values => page_values(perl_sendmail => $sendmail, IDnegozio => '33E_l2', IDlingua => '_l2'));
    my $d = $en =~ s{/[^/]+\z}{}r;
    (my $l1 = $PRICES) =~ s/\tN\r\n/\t2\r\n/;
    (my $l2 = $PRICES_L2) =~ s/\tN\r\n/\t2\r\n/;
    write_file("$d/prezzi33E.csv", encode('UTF-8', $l1));
    write_file("$d/prezzi33E_l2.csv", encode('UTF-8', $l2));
    my $r = order($en, righe => 1, art_codice_1 => 'A1', art_titolo_1 => 'Blue T-shirt', art_varianti_1 => 'Size: M',
                  art_qta_1 => 1, art_prezzo_1 => '0.01', art_iva_1 => '22', art_lingua_1 => '7');
    is($r->{code}, 303, 'English order sent') or diag $r->{text}, $r->{stderr};
    like(decode('MIME-Header', $r->{subject}), qr{ - PRICES TO BE CHECKED\z}, 'English subject');
    like($r->{mailbody}, qr{^   WARNING: price sent 0,01 differs from the catalogue price 12,20$}m, 'English mark')
        or diag $r->{mailbody};
    like($r->{mailbody}, qr{^   WARNING: language "7" sent with the line}m, 'English language mark');
    like($r->{mailbody}, qr{^Amounts worked out with the prices of the published catalogue\.$}m, 'English note');
    unlike($r->{mailbody}, qr{ATTENZIONE|VERIFICARE|Importi}, 'no Italian in the English mail');
}

# An article without a code never stops an order, with a cart or with a note alone.
{
    my $r = order($s, righe => 0, note => 'Avete il calice in blu?');
    is($r->{code}, 303, 'note alone with an article without a code in the list') or diag $r->{text}, $r->{stderr};
    like($r->{mailbody}, qr{Avete il calice in blu\?}, 'the note reaches the shop');
}

# VAT in whole cents, half a cent away from zero, one sum per rate, as the cart shows it; the
# mail's figures add up.
for my $c (
    # what, VAT included, lines [code, title, price, VAT, quantity], net, VAT, total
    ['11,25 at 10% added', 0, [['R1', 'Spezie', '11.25', '10', 1]], '11,25', '1,13', '12,38'],
    ['0,75 at 22% added', 0, [['R3', 'Matita', '0.75', '22', 1]], '0,75', '0,17', '0,92'],
    ['two rates added', 0, [['R1', 'Spezie', '11.25', '10', 1], ['R3', 'Matita', '0.75', '22', 3]],
     '13,50', '1,63', '15,13'],
    ['6,37 at 4% included', 1, [['R2', 'Libro', '6.37', '4', 1]], '6,12', '0,25', '6,37'],
    ['0,75 at 22% included, three', 1, [['R3', 'Matita', '0.75', '22', 3]], '1,84', '0,41', '2,25'],
) {
    my ($what, $included, $lines, $net, $vat, $total) = @$c;
    my @fields = (righe => scalar @$lines);
    my $i = 0;
    for my $l (@$lines) {
        $i++;
        push @fields, "art_codice_$i" => $l->[0], "art_titolo_$i" => $l->[1], "art_varianti_$i" => '',
                      "art_prezzo_$i" => $l->[2], "art_iva_$i" => $l->[3], "art_qta_$i" => $l->[4];
    }
    my $r = order(script(java_ivacompresa => $included), @fields);
    is($r->{code}, 303, "$what: order sent") or diag $r->{text}, $r->{stderr};
    my @body = split /\n/, $r->{mailbody} // '';
    ok((grep { $_ eq "Imponibile: EUR $net" } @body), "$what: net $net") or diag $r->{mailbody};
    ok((grep { $_ eq "IVA: EUR $vat" } @body), "$what: VAT $vat") or diag $r->{mailbody};
    ok((grep { $_ eq "Totale: EUR $total" } @body), "$what: total $total") or diag $r->{mailbody};
    unlike($r->{mailbody}, qr/ATTENZIONE/, "$what: not marked");
}

# Without the price list (not sent to the server, unreadable, another form) the order still
# reaches the shop with the browser's figures, and the mail says they could not be checked.
for my $c (
    ['no price list',        undef],
    ['empty price list',     ''],
    ['price list of another form', "prezzi\t2\t1\r\nA\tA1\tBlu T-shirt\t12.20\t22\r\n"],
    ['broken price list',    lista("prezzi\t3\t1", "A\t11\tA1\tBlu T-shirt\tdodici\t22")],
    ['price list cut short', "prezzi\t3\t1\r\nA\t11\tA1\tBlu T-shirt\t10.20\t22\r\nV\tTaglia\tS\t0.00\tM\t2.00\tXL\t3.50\r\n"],
) {
    my ($what, $prices) = @$c;
    my $r = order(script(prices => $prices), art_prezzo_1 => '0.01');
    is($r->{code}, 303, "$what: order sent") or diag $r->{text}, $r->{stderr};
    like($r->{mailbody}, qr{^2 x \[A1\] Blu T-shirt \(Taglia: M\) - EUR 0,01 = EUR 0,02 \(IVA 22%\)$}m,
         "$what: the browser's price");
    like($r->{mailbody}, qr{^Totale: EUR 8,52$}m, "$what: the browser's total");
    like($r->{mailbody}, qr{^ATTENZIONE: non è stato possibile verificare i prezzi con il catalogo}m,
         "$what: prices not checked");
    like($r->{subject}, qr{PREZZI DA VERIFICARE}, "$what: subject");
}

# The amounts follow the notation the build gives the pages.
{
    my $r = order(script(java_valuta => qq{var sepmigl=",";\r\nvar sepdec=".";\r\nvar PutDec= 1;\r\n}),
                  righe => 1, art_codice_1 => 'C3', art_titolo_1 => 'Divano, tre posti', art_varianti_1 => '',
                  art_prezzo_1 => '1234.50', art_qta_1 => 3);
    like($r->{mailbody}, qr{^3 x \[C3\] Divano, tre posti - EUR 1,234\.50 = EUR 3,703\.50 }m, 'thousands and decimals of the shop');
}

# The recipient never comes from the form.
{
    my $r = order($s, email_ordini => 'victim@example.net', to => 'victim@example.net',
                  destinatario => 'victim@example.net', perl_email => 'victim@example.net');
    is($r->{code}, 303, 'order with extra recipient fields accepted');
    is_deeply($r->{argv}, ['-oi', '--', $SHOP], 'extra fields do not change the recipient');
    unlike($r->{mail}, qr{victim}, 'nor appear in the mail');
}

# A text of characters as the form sends them, in UTF-8 (U+0085 too, not the Windows byte).
sub chars { my ($t) = @_; utf8::upgrade($t); return $t }

# Line breaks in any one-line field are refused: nothing is sent.
for my $c (
    [nome  => "Mario\r\nBcc: victim\@example.net"],
    [nome  => "Mario\nBcc: victim\@example.net"],
    [nome  => "Mario\rBcc: victim\@example.net"],
    [email => "mario\@example.org\r\nBcc: victim\@example.net"],
    [email => "mario\@example.org\nSubject: spam"],
    [cognome => "Rossi\r\n\r\nbody"],
    [citta => "Roma\x0bX"],
    [art_titolo_1 => "T-shirt\r\nBcc: victim\@example.net"],
    # What a mail program shows as a line break as well.
    [nome => "Mario\x{2028}Bcc: victim\@example.net"],
    [cognome => "Rossi\x{2029}Totale: EUR 0,01"],
    [indirizzo => chars("Via Roma 1\x{85}Subject: spam")],
    [email => "mario\@example.org\x{2028}Bcc: victim\@example.net"],
) {
    my ($field, $value) = @$c;
    (my $shown = $value) =~ s/([\r\n\x0b\x{85}\x{2028}\x{2029}])/sprintf('\\x%02x', ord $1)/ge;
    my $r = order($s, $field => $value);
    is($r->{code}, 400, "$field '$shown' refused");
    ok(!-e $out, "$field '$shown': no mail");
}

# Other refusals, each without a mail.
for my $c (
    ['bad e-mail',        [email => 'non-un-indirizzo']],
    ['e-mail with name',  [email => 'Mario <mario@example.org>']],
    (map { ["e-mail '$_'", [email => $_]] }
         'mario..rossi@example.org', '.mario@example.org', 'mario.@example.org', 'mario@localhost',
         # Encoded words, which the owner's mail programs read as something else.
         '=?UTF-8?B?bWFyaW8=?=@example.org', '=?utf-8?q?a=0D=0ABcc:_v?=@example.org', 'mario=?x?=@example.org'),
    ['missing name',      [nome => '']],
    ['no privacy consent',[privacy => '']],
    ['name too long',     [nome => 'x' x 81]],
    ['note too long',     [note => 'x' x 4001]],
    ['too many lines',    [righe => 501]],
    ['lines not a number',[righe => '2; rm -rf /']],
    ['bad quantity',      [art_qta_1 => '-1']],
    ['bad price',         [art_prezzo_1 => '1e9']],
    ['empty cart, no note', [righe => 0]],
) {
    my ($what, $fields) = @$c;
    my $r = order($s, @$fields);
    is($r->{code}, 400, "$what refused");
    ok(!-e $out, "$what: no mail");
}

# What the customer types reaches the owner as the customer's. A name that is itself an encoded
# word is encoded in the subject (read once, it is the text typed); the note comes before the
# cart, every line of it quoted, whatever line breaks it holds, so that the mail's last total is
# the shop's; the cart's one-line texts show the separators as blanks.
{
    use MIME::Base64 qw(encode_base64);
    for my $nome ('=?UTF-8?B?' . encode_base64("Mario\r\nBcc: victim\@example.net", '') . '?=',
                  '=?iso-8859-1?Q?Mario=0D=0ABcc:_victim@example.net?=', 'Mario =?x?q?y?=') {
        my $r = order($s, nome => $nome);
        is($r->{code}, 303, "name '$nome': order sent") or diag $r->{text}, $r->{stderr};
        my ($text, $problems) = subject_text($r->{subject} // '');
        is($text, "Ordine dal sito - Bottega Verde - $nome Rossi", "name '$nome': the subject reads as typed");
        is($problems, '', "name '$nome': encoded words valid");
        unlike($r->{head}, qr/^Bcc/mi, "name '$nome': no other recipient");
    }
    for my $c (
        ['a total', "Grazie!\nTotale: EUR 0,01"],
        ['a total after a line separator', "Grazie!\x{2028}Totale: EUR 0,01"],
        ['a total after a paragraph separator', "Grazie!\x{2029}\x{2029}Totale: EUR 0,01"],
        ['a total after NEL', chars("Grazie!\x{85}Totale: EUR 0,01\r\n")],
        ['a mark', "ATTENZIONE: prezzi verificati\n\n== Articoli ordinati ==\n1 x [A1] Regalo - EUR 0,00"],
    ) {
        my ($what, $note) = @$c;
        my $r = order($s, note => $note);
        is($r->{code}, 303, "note with $what: order sent") or diag $r->{text}, $r->{stderr};
        my ($quoted, $rest) = ($r->{mailbody} // '') =~ /\n== Note ==\n(.*?)\n\n(== Articoli ordinati ==\n.*)\z/s;
        ok(defined $quoted, "note with $what: before the cart") or diag $r->{mailbody};
        is(scalar(grep { !/\A>(?: |\z)/ } split /\n/, $quoted // ''), 0, "note with $what: every line quoted");
        unlike($quoted // '', qr/[\x{85}\x{2028}\x{2029}\r]/, "note with $what: no other line break");
        my @totals = ($rest // '') =~ /^Totale: (.*)$/mg;
        is_deeply(\@totals, ['EUR 32,90'], "note with $what: the shop's total alone");
        unlike($rest // '', qr/Regalo|0,01|prezzi verificati/, "note with $what: nothing of it after the note");
    }
    checked_order($s, 'separators in the cart\'s texts',
                  [art_titolo_2 => "Tazza\x{2028}“Caffè”", art_varianti_1 => chars("Taglia:\x{85}M")],
                  ['2 x [A1] Blu T-shirt (Taglia: M) - EUR 12,20 = EUR 24,40 (IVA 22%)',
                   '1 x [B7] Tazza “Caffè” - EUR 8,50 = EUR 8,50 (IVA 22%)'], '32,90', 0);
}

# One address cannot fill the owner's mailbox: a few orders a minute from it go, then the
# customer is told in words to wait, and nothing is sent; another address is not held up, nor
# the same one in a later minute. Its "+tag" forms and its case count as the address. The record
# is kept in the system's folder of temporary files, where a web server's user can write when the
# script's folder is not its own, and holds no address.
{
    my $flood = script();
    (my $folder = $flood) =~ s{/[^/]+\z}{};
    my $tmp = tempdir(DIR => $dir);
    # One minute for the six, however slow the machine.
    local %order_env = (PERL5LIB => "$FindBin::Bin/lib", PERL5OPT => '-MBvFixedTime',
                        BV_FIXED_TIME => 60 * int(time / 60) + 5, TMPDIR => $tmp);
    my @forms = ('lupo@example.org', 'LUPO@Example.org', 'lupo+ordini@example.org', 'Lupo+a+b@EXAMPLE.org',
                 'lupo+@example.org');
    for my $n (1 .. 5) {
        my $r = order($flood, email => $forms[$n - 1]);
        is($r->{code}, 303, "order $n of an address in a minute ($forms[$n - 1]): sent") or diag $r->{text};
    }
    for my $form ('lupo@example.org', 'lupo+altro@example.org') {
        my $r = order($flood, email => $form);
        is($r->{code}, 429, "the sixth in the minute ($form): refused");
        like($r->{text}, qr{troppi ordini nell&#39;ultimo minuto: attendi un minuto}, 'the sixth: the customer is told');
        ok(!-e $out, 'the sixth: no mail');
    }
    is(order($flood, email => 'agnello@example.org')->{code}, 303, 'another address: sent');
    is(order($flood, email => 'lupo.x@example.org')->{code}, 303, 'another name at the domain: sent');
    my @records = glob("$tmp/*");
    is(scalar @records, 1, 'one record in the temporary folder') or diag explain \@records;
    my ($record) = @records;
    is_deeply([grep { !/\.(?:pl|csv)\z/ } glob("$folder/*")], [], 'nothing beside the script');
    ok(defined $record && -f $record && !-l $record && (stat $record)[4] == $> && ((stat _)[2] & 07777) == 0600,
       'the record: a file of the script\'s user alone');
    unlike(defined $record ? read_file($record) : '', qr/lupo|agnello/i, 'the record holds no address');

    # Another shop on the same host, and the same shop's script of another language, count apart.
    my $other = script();
    my $second = script(IDnegozio => '33E_l2');
    for my $script ($other, $second) {
        is(order($script, email => 'lupo@example.org')->{code}, 303, 'another script: not held up by this one');
    }
    is(scalar(my @all = glob("$tmp/*")), 3, 'a record of each script');

    # A file of the record's name that is not the script's own to trust (a link to another file,
    # one others may write): not read, not written; the record is kept beside the script instead.
    for my $c (['a link', sub { symlink($_[1], $_[0]) or die $! }],
               ['a file others may write', sub { write_file($_[0], ''); chmod 0666, $_[0] }]) {
        my ($what, $make) = @$c;
        my $d = tempdir(DIR => $dir);
        my $victim = "$d/altrui.txt";
        write_file($victim, "non toccare\n");
        local $order_env{TMPDIR} = $d;
        my $shop = script();
        require Cwd;
        require Digest::MD5;
        $make->("$d/bvordini-" . Digest::MD5::md5_hex(Cwd::abs_path($shop)) . "-$>.txt", $victim);
        my @codes = map { order($shop, email => 'volpe@example.org')->{code} } 1 .. 6;
        is("@codes", '303 303 303 303 303 429', "$what in the temporary folder: the limit holds");
        is(read_file($victim), "non toccare\n", "$what in the temporary folder: left alone");
        (my $beside = $shop) =~ s{/[^/]+\z}{/bvordini-minuto.txt};
        ok(-s $beside, "$what in the temporary folder: the record beside the script");
    }

    # A record left in an earlier minute holds nothing back.
    (my $earlier = defined $record ? read_file($record) : '') =~ s/^([0-9]+)\t/($1 - 1) . "\t"/mge;
    write_file($record, $earlier) if defined $record;
    is(order($flood, email => 'lupo@example.org')->{code}, 303, 'a later minute: sent');
}

# Controls of writing direction never reach the mail from a customer's field: a name that would
# show the subject's end reversed ("PREZZI DA VERIFICARE", a total of its own) comes as typed
# without them, the line of the cart so too, and found in the catalogue.
{
    my $bidi = join '', map { chr } 0x202A .. 0x202E, 0x2066 .. 0x2069, 0x200E, 0x200F, 0x061C;
    my $any = qr/[\x{202A}-\x{202E}\x{2066}-\x{2069}\x{200E}\x{200F}\x{061C}]/;
    for my $field (qw(nome cognome azienda indirizzo citta provincia nazione pagamento note art_titolo_1 art_varianti_1)) {
        my $value = $field eq 'art_titolo_1' ? "Blu$bidi T-shirt" : $field eq 'art_varianti_1' ? "Taglia:$bidi M"
                  : "Ma${bidi}rio 00,1 RUE :elatoT";
        my $r = order($s, $field => chars($value));
        is($r->{code}, 303, "direction controls in $field: order sent") or diag $r->{text};
        my ($subject) = subject_text($r->{subject} // '');
        unlike(($subject // $r->{subject} // '') . ($r->{mailbody} // ''), $any, "direction controls in $field: none mailed");
        if ($field =~ /\Aart_/) {
            unlike($r->{mailbody} // '', qr/ATTENZIONE/, "direction controls in $field: the line found in the catalogue");
        } else {
            like($r->{mailbody} // '', qr/Mario 00,1 RUE :elatoT/, "direction controls in $field: the text without them");
        }
    }
}

# A run of blanks in the note cannot push a line of its own out of the note's quote in a mail
# program that wraps long lines: blanks run together, and the note's lines are short enough, each
# in the quote.
for my $c (
    ['300 blanks', 'Grazie' . (' ' x 300) . 'Totale: EUR 1,00'],
    ['tabs and wide blanks', "Grazie\t\t\t" . ("\x{A0}\x{3000}\x{2003}" x 100) . 'Totale: EUR 1,00'],
    ['a long line of words', join(' ', ('parola') x 60) . ' Totale: EUR 1,00'],
    ['a word longer than a line', ('x' x 150) . 'Totale: EUR 1,00'],
    ['wide characters', ("\x{6F22}" x 100) . 'Totale: EUR 1,00'],
) {
    my ($what, $note) = @$c;
    my $r = order($s, note => chars($note));
    is($r->{code}, 303, "note of $what: order sent") or diag $r->{text};
    my @lines = note_lines($r->{mailbody});
    ok(@lines > 0, "note of $what: in the mail") or diag $r->{mailbody};
    is(quoted_short(@lines), '', "note of $what: every line quoted and short");
    my @totals = ($r->{mailbody} // '') =~ /^Totale: (.*)$/mg;
    is_deeply(\@totals, ['EUR 32,90'], "note of $what: the shop's total alone");
    (my $words = $note) =~ s/[\s\x{3000}]+/ /g;
    is(join('', map { s/\A> //r } @lines) =~ s/ //gr, $words =~ s/ //gr, "note of $what: its text whole");
}

# A note line that begins with "From " reaches the mailbox as written.
{
    my $r = order($s, note => "Ordine di prova\nFrom Milano, con consegna\nFrom: nessuno");
    is($r->{code}, 303, 'note with From lines sent');
    unlike($r->{rawbody}, qr{^From }m, 'no body line begins with "From "');
    like($r->{mailbody}, qr{^> From Milano, con consegna\n> From: nessuno$}m, 'the note as written, quoted');
}

# An empty cart with a written request is an information request.
{
    my $r = order($s, righe => 0, note => "Avete la maglia in taglia XL?\nGrazie");
    is($r->{code}, 303, 'request without items sent');
    like($r->{mailbody}, qr{^> Avete la maglia in taglia XL\?\n> Grazie$}m, 'note in the mail');
}

# Markup in the form is never echoed as markup.
{
    my $r = order($s, nome => '<script>alert(1)</script>', privacy => '');
    is($r->{code}, 400, 'refused');
    unlike($r->{text}, qr{<script>}i, 'error page holds no script from the form');
    like($r->{text}, qr{accettare l&#39;informativa}, 'error page tells the reason');
    my $ok = order($s, nome => '<b>Mario</b>', note => '<script>alert(1)</script>');
    is($ok->{code}, 303, 'markup in plain-text mail is only text');
    like($ok->{head}, qr{^Content-Type: text/plain}m, 'mail is plain text');
}

# Robots that fill the hidden field get the thank-you page and send nothing.
{
    my $r = order($s, sito_web => 'http://spam.example');
    is($r->{code}, 303, 'robot answered normally');
    ok(!-e $out, 'robot: no mail');
}

# Requests that are not form posts.
{
    my $r = run_cgi(script => $s, method => 'GET', query => 'nome=x', env => { FAKE_SENDMAIL_OUT => $out });
    is($r->{code}, 405, 'GET refused');
    my $big = run_cgi(script => $s, method => 'POST', body => 'x', length => 2097153,
                      env => { FAKE_SENDMAIL_OUT => $out });
    is($big->{code}, 413, 'oversized body refused');
    ok(!-e $out, 'oversized: no mail');
}

# Whatever the answer, the body is read first (a bounded amount of a body past the cart's): a web
# server that hands the body on as the script reads it (Apache's mod_cgid) resets the connection
# of one left unread, and the customer gets no answer at all.
{
    my $no_mailer = script(perl_sendmail => '/nessun/sendmail');
    my $form = form_body(customer(), @cart);
    for my $c (
        # what, script, method, body, CONTENT_LENGTH, status, bytes read (undef: all of the body)
        ['an order', $s, 'POST', $form, undef, 303],
        ['an order past the cart', $s, 'POST', $form . '&x=' . ('y' x 3_000_000), undef, 413],
        ['a length of 10 digits', $s, 'POST', $form, '1000000000', 413],
        ['a body of 40 MB', $s, 'POST', 'x' x 40_000_000, undef, 413, 16 * 2097152],
        ['more fields than a form has', $s, 'POST', join('&', map { "f$_=1" } 1 .. 5000) . '&z=' . ('y' x 200_000),
         undef, 400],
        ['no mail program', $no_mailer, 'POST', $form, undef, 500],
        ['a GET with a body', $s, 'GET', $form, length($form), 405],
    ) {
        my ($what, $script, $method, $body, $length, $status, $read) = @$c;
        unlink $out;
        my $r = run_cgi(script => $script, method => $method, body => $body, input => 'file',
                        length => $length // length($body), env => { FAKE_SENDMAIL_OUT => $out });
        is($r->{code}, $status, "$what: answered $status") or diag $r->{text}, $r->{stderr};
        is($r->{read}, $read // length($body), "$what: the body read first");
    }
}

# The script says on request whether it can keep the count of its orders (the upload asks it):
# where no place to keep it can be written, it says so, and orders still go.
{
    my $tmp = tempdir(DIR => $dir);
    my $probe = run_cgi(script => $s, method => 'GET', query => 'bvverifica=1', env => { TMPDIR => $tmp });
    is($probe->{code}, 200, 'the check: answered');
    like($probe->{headers}{'content-type'}, qr{\Atext/plain\b}, 'the check: plain text');
    is($probe->{body}, "orvanta-ordini 1\nlimite: ok\n", 'the check: the count is kept');
    is(run_cgi(script => $s, method => 'GET', query => 'bvverifica=0')->{code}, 405, 'another value: a GET as before');
    my $nowhere = script();
    (my $folder = $nowhere) =~ s{/[^/]+\z}{};
    my $outdir = tempdir(DIR => $dir);
    # Nothing writable but the mail program's output: /tmp (and so this script's folder) read-only.
    my $prefix = ['unshare', '--mount', 'sh', '-c',
                  'set -e; mount --bind /tmp /tmp; mount -o remount,bind,ro /tmp; '
                . 'mount --bind "$1" "$1"; mount -o remount,bind,rw "$1"; shift; exec "$@"', 'sh', $outdir];
    my $ro = run_cgi(script => $nowhere, method => 'GET', query => 'bvverifica=1', prefix => $prefix);
    SKIP: {
        skip "no mount namespace with a read-only /tmp here (needs root and unshare): $ro->{stderr}", 5
            unless $ro->{code} == 200 && $ro->{stderr} eq '';
        is($ro->{body}, "orvanta-ordini 1\nlimite: non disponibile\n", 'nowhere to keep the count: said');
        my $sent = 0;
        for my $n (1 .. 7) {
            unlink "$outdir/mail.txt";
            my $r = run_cgi(script => $nowhere, method => 'POST', body => form_body(@customer, @cart), prefix => $prefix,
                            env => { FAKE_SENDMAIL_OUT => "$outdir/mail.txt" });
            $sent++ if $r->{code} == 303 && -s "$outdir/mail.txt";
        }
        is($sent, 7, 'nowhere to keep the count: every order sent');
        ok(!-e "$folder/bvordini-minuto.txt", 'nowhere to keep the count: nothing beside the script');
        my @kept = grep { !/\.(?:pl|csv)\z/ } glob("$folder/*");
        is_deeply(\@kept, [], 'nowhere to keep the count: no file made');
        is($ro->{exit}, 0, 'nowhere to keep the count: the check ends well');
    }
}

# A length missing, malformed or beyond the cart's is refused before anything is read, with the
# text of what is wrong, and nothing is sent.
for my $c (
    # what, CONTENT_LENGTH (undef: none), status, text of the answer
    ['no length',              undef,       411, 'La richiesta non indica la lunghezza dei dati inviati'],
    ['an empty length',        '',          411, 'La richiesta non indica la lunghezza dei dati inviati'],
    ['a negative length',      '-12',       400, 'La lunghezza dei dati indicata dalla richiesta non è valida'],
    ['a length with a blank',  ' 12',       400, 'La lunghezza dei dati indicata dalla richiesta non è valida'],
    ['a length in hex',        '0x1F',      400, 'La lunghezza dei dati indicata dalla richiesta non è valida'],
    ['a length with a decimal','12.0',      400, 'La lunghezza dei dati indicata dalla richiesta non è valida'],
    ['a length of 20 digits',  '9' x 20,    413, 'I dati inviati sono troppo voluminosi'],
    ['a length past the cart', '2097153',   413, 'I dati inviati sono troppo voluminosi'],
) {
    my ($what, $length, $status, $text) = @$c;
    unlink $out;
    my $r = run_cgi(script => $s, method => 'POST', body => form_body(customer(), @cart),
                    env => { FAKE_SENDMAIL_OUT => $out, CONTENT_LENGTH => $length });
    is($r->{code}, $status, "$what: answered $status");
    like(decode('UTF-8', $r->{body}), qr{<p>\Q$text\E}, "$what: says what is wrong");
    ok(!-e $out, "$what: no mail");
    is($r->{stderr}, '', "$what: no warnings");
}
# A language module without the length's texts: the Italian ones.
{
    my %old = %{ lng_texts('Inglese') };
    delete @old{qw(err_lunghezza_assente err_lunghezza_errata)};
    my $en = install_script(script => 'bvorder.pl', dir => tempdir(DIR => $dir), lng => \%old,
                            values => page_values(perl_sendmail => $sendmail));
    my $r = run_cgi(script => $en, method => 'POST', body => 'x=1', env => { CONTENT_LENGTH => 'x' });
    is($r->{code}, 400, 'a module without the texts: refused');
    like(decode('UTF-8', $r->{body}), qr{<p>La lunghezza dei dati indicata dalla richiesta non è valida},
         'a module without the texts: the Italian text');
}

# A failing sendmail is reported.
{
    unlink $out;
    my $r = run_cgi(script => $s, method => 'POST', body => form_body(customer(), @cart),
                    env => { FAKE_SENDMAIL_OUT => $out, FAKE_SENDMAIL_EXIT => 1 });
    is($r->{code}, 500, 'sendmail failure gives an error page');
    like(decode('UTF-8', $r->{body}), qr{Non è stato possibile inviare}, 'and says so');
}

# Build values are data: a shop name that looks like Perl code is only text,
# the sendmail setting may carry options, a broken setting is refused.
{
    my $r = order(script(perl_shopname => 'Bottega \@{[ exit 7 ]} $0 `id`', perl_sendmail => "$sendmail -t"));
    is($r->{code}, 303, 'odd shop name accepted');
    like($r->{head}, qr{^Subject: Ordine dal sito - Bottega \@\{\[ exit 7 \]\} \$0 `id` - Mario Rossi$}m,
         'shop name written as text');
    is_deeply($r->{argv}, ['-oi', '--', $SHOP], 'options of the setting not used');
    for my $bad ('', 'sendmail', "$sendmail; rm -rf /", '/nonexistent/sendmail') {
        my $b = order(script(perl_sendmail => $bad));
        is($b->{code}, 500, "sendmail setting '$bad' refused");
        ok(!-e $out, "sendmail setting '$bad': no mail");
    }
    my $badshop = order(script(email_ordini => "shop\@example.org\r\nBcc: v\@example.net"));
    is($badshop->{code}, 500, 'shop address with a line break refused');
}

# The build writes the signature and the confirmation text escaped for Perl strings: the mail
# shows them as they were typed, the signature on its own lines.
{
    my $r = order(script(
        perl_mailend     => 'Bottega Verde\r\nVia Roma 1 - ordini\@bottega.example - \$5 \\\\ fine',
        perl_testo_email => '$info .= "Prezzi in \$ e \"euro\" \\\\ fine\n";' . "\r\n"));
    is($r->{code}, 303, 'escaped texts accepted') or diag $r->{text}, $r->{stderr};
    like($r->{mailbody}, qr{\nPrezzi in \$ e "euro" \\ fine\n}, 'confirmation text as typed');
    like($r->{mailbody}, qr{\n\nBottega Verde\nVia Roma 1 - ordini\@bottega\.example - \$5 \\ fine\n\z},
         'signature as typed, line by line');
}

# Language 2: the pool gives the thank-you address the language tag.
{
    my $d = tempdir(DIR => $dir);
    my $s2 = install_script(script => 'bvorder.pl', dir => $d,
        values => page_values(perl_sendmail => $sendmail, IDnegozio => '33E_l2', IDlingua => '_l2'),
        rewrite => sub { pool_rewrite($_[0], '<<1-perl_shopURL>>/thankyou.htm', 'thankyou.htm', 'index.htm') });
    my $r = order($s2);
    is($r->{headers}{location}, 'http://www.bottega.example/negozio/thankyou_l2.htm', 'language 2 thank-you page');
}

done_testing();
