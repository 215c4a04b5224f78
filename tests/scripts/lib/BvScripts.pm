package BvScripts;
# Helpers for the tests of the shipped server scripts: merge a script the way
# the catalogue build does, run it as a CGI program, read language modules.
use strict;
use warnings;
use Exporter 'import';
use File::Basename qw(dirname);
use File::Spec;
use File::Temp qw(tempdir);
use IPC::Open3 qw(open3);
use Symbol qw(gensym);
use Cwd qw(abs_path);
use POSIX ();
use Socket qw(AF_UNIX SOCK_STREAM PF_UNSPEC);

our @EXPORT_OK = qw(data_dir fixture_dir read_file write_file read_lng merge
                    install_script run_cgi fake_sendmail url_encode form_body
                    page_values lng_texts pool_rewrite largest_cart);

sub data_dir {
    return $ENV{ORV_SOURCE_DATA_DIR} if $ENV{ORV_SOURCE_DATA_DIR};
    return abs_path(File::Spec->catdir(dirname(__FILE__), '..', '..', '..', 'data'));
}

sub fixture_dir {
    return abs_path(File::Spec->catdir(dirname(__FILE__), '..', '..', 'data', 'scripts'));
}

sub read_file {
    my ($path) = @_;
    open(my $fh, '<:raw', $path) or die "$path: $!";
    local $/;
    my $s = <$fh>;
    close $fh;
    return $s // '';
}

sub write_file {
    my ($path, $content, $mode) = @_;
    open(my $fh, '>:raw', $path) or die "$path: $!";
    print {$fh} $content;
    close $fh or die "$path: $!";
    chmod $mode, $path if defined $mode;
}

# A language module: an entry opens at a trimmed line "<<4-name>>"; empty
# lines and lines starting with "/" or "[" are skipped; text lines are
# joined with CR LF; the first entry of a name wins.
sub read_lng {
    my ($path) = @_;
    my $raw = read_file($path);
    my (%t, @order, $cur, $dup);
    for my $line (split /\r\n|\r|\n/, $raw) {
        my $trim = $line;
        $trim =~ s/\A\s+|\s+\z//g;
        if ($trim =~ /\A<<4-(.*)>>\z/s) {
            $cur = $1;
            push @order, $cur;
            $dup = exists $t{$cur};
            $t{$cur} = [] unless $dup;
            next;
        }
        next if !defined $cur || $dup;
        next if $line eq '' || $line =~ /\A[\/\[]/;
        push @{ $t{$cur} }, $line;
    }
    my %out;
    for my $k (keys %t) {
        my $v = join("\r\n", @{ $t{$k} });
        $v =~ s/Partiva IVA/Partita IVA/g;
        $out{$k} = $v;
    }
    return (\%out, \@order);
}

sub lng_texts {
    my ($lang) = @_;
    my ($t) = read_lng(File::Spec->catfile(data_dir(), 'languages', "$lang.lng"));
    return $t;
}

# One merge as the build does it: groups 1 and 4 (and 3 for the results
# page); a name that has no value leaves the tag as written.
sub merge {
    my ($text, $page, $lng, $results) = @_;
    my %lc = map { lc($_) => $page->{$_} } keys %$page;
    for my $g ($results ? (1, 4, 3) : (1, 4)) {
        $text =~ s{<<$g-(.*?)>>}{
            my $n = $1;
            my $v = $g == 4 ? $lng->{$n} : $lc{lc $n};
            defined $v ? $v : "<<$g-$n>>";
        }gse;
    }
    return $text;
}

# The template pool of languages 2 to 4 puts the language tag before the
# first dot of every listed file name that stands between delimiters.
sub pool_rewrite {
    my ($text, @names) = @_;
    my @pairs = (['"', '"'], ["'", "'"], [' ', ' '], ['=', ' '], ['=', '>'], [' ', '>']);
    for my $name (@names) {
        my ($stem, $tail) = $name =~ /\A([^.]*)(.*)\z/s;
        for my $p (@pairs) {
            my ($o, $c) = @$p;
            $text =~ s/(?<=\Q$o\E)\Q$name\E(?=\Q$c\E)/$stem<<1-IDlingua>>$tail/gi;
        }
    }
    return $text;
}

# The page values of the home row that the scripts use.
sub page_values {
    my (%over) = @_;
    my %v = (
        perl_path        => $^X,
        IDnegozio        => '33E',
        IDlingua         => '',
        search_maxart    => '10',
        java_ANDORsearch => 'any',
        java_sepsearch   => 'var sleft = ",#.*"; var sright = "";',
        email_ordini     => 'ordini@bottega.example',
        perl_email       => 'ordini\@bottega.example',
        perl_sendmail    => '/usr/sbin/sendmail',
        perl_shopname    => 'Bottega Verde',
        perl_shopURL     => 'http://www.bottega.example/negozio',
        valuta           => 'EUR ',
        java_ivacompresa => '1',
        java_valuta      => qq{var valuta="EUR ";\r\nvar valuta2="";\r\nvar exch= 1;\r\nvar SecVal= 0;\r\n}
                          . qq{var sepmigl=".";\r\nvar sepdec=",";\r\nvar PutDec= 1;\r\nvar PutDec2= 1;\r\n},
        perl_mailend     => 'Bottega Verde - ordini\@bottega.example',
        perl_testo_email => "\$info .= \"Gentile cliente,\\n\";\r\n\$info .= \"grazie per l'ordine.\\n\";\r\n",
        ric_pagina => '$arg1', ric_codice => '$arg2', ric_titolo => '$arg3',
        ric_sottotitolo => '$arg4', ric_foto => '$arg5',
    );
    @v{keys %over} = values %over;
    return \%v;
}

# Writes the merged script into a fresh folder; returns its path.
sub install_script {
    my (%a) = @_;
    my $dir = $a{dir} // tempdir(CLEANUP => 1);
    my $src = read_file(File::Spec->catfile(data_dir(), 'code', $a{script}));
    $src = $a{rewrite}->($src) if $a{rewrite};
    my $out = merge($src, $a{values}, $a{lng} // lng_texts('Italiano'));
    (my $name = $a{script}) =~ s/\.pl\z/$a{values}{IDnegozio}.pl/;
    my $path = File::Spec->catfile($dir, $name);
    write_file($path, $out . "\r\n", 0755);
    return $path;
}

# Runs a CGI script; returns (status code, headers, body bytes; read: with input 'file', the bytes
# of the body the script read).
sub run_cgi {
    my (%a) = @_;
    my $body = $a{body} // '';
    local %ENV = (
        PATH => $ENV{PATH} // '/usr/bin:/bin',
        GATEWAY_INTERFACE => 'CGI/1.1',
        REQUEST_METHOD => $a{method} // 'GET',
        QUERY_STRING => $a{query} // '',
        SCRIPT_NAME => '/cgi-bin/script.pl',
        SERVER_NAME => 'www.bottega.example',
        (defined $a{length} ? (CONTENT_LENGTH => $a{length})
            : ($a{method} // '') eq 'POST' ? (CONTENT_LENGTH => length $body) : ()),
        (($a{method} // '') eq 'POST' ? (CONTENT_TYPE => 'application/x-www-form-urlencoded') : ()),
        %{ $a{env} // {} },
    );
    # A value given as undef: not in the environment at all.
    delete @ENV{ grep { !defined $ENV{$_} } keys %ENV };
    # A script may answer and end without reading the body (a refusal): not a failure here.
    local $SIG{PIPE} = 'IGNORE';
    my $err = gensym;
    # limit: the most bytes of address space the script may take, as a host's limit sets it.
    my @limit = defined $a{limit} ? ('prlimit', "--as=$a{limit}", '--') : ();
    # prefix: a command that runs the script, as a server's setting of it would.
    unshift @limit, @{ $a{prefix} // [] };
    # input: how the body reaches the script: 'pipe'; 'file', a file the server spooled it into;
    # 'socket', the connection itself, handed over by the server.
    my $input = $a{input} // 'pipe';
    my ($in, $given, $writer);
    if ($input eq 'file') {
        my $f = File::Temp->new;
        binmode $f;
        print {$f} $body;
        seek($f, 0, 0) or die "$f: $!";
        $given = $f;
    } elsif ($input eq 'socket') {
        socketpair(my $server, $given, AF_UNIX, SOCK_STREAM, PF_UNSPEC) or die "socketpair: $!";
        $writer = fork // die "fork: $!";
        unless ($writer) {
            # The server's side writes it all, or stops when the script has ended.
            close $given;
            binmode $server;
            print {$server} $body;
            close $server;
            POSIX::_exit(0);
        }
        close $server;
    } elsif ($input ne 'pipe') {
        die "input '$input'?";
    }
    $in = '<&' . fileno($given) if $given;
    my $pid = open3($in, my $out, $err, @limit, $^X, $a{script});
    # A spooled body's file stays open here: where the script left off in it is what it read.
    close $given if $given && $input ne 'file';
    binmode $out;
    if ($input eq 'pipe') {
        binmode $in;
        print {$in} $body;
        close $in;
    }
    local $/;
    my $res = <$out> // '';
    my $errtext = <$err> // '';
    waitpid $pid, 0;
    my $exit = $? >> 8;
    waitpid $writer, 0 if $writer;
    my $read;
    if ($input eq 'file') {
        $read = sysseek($given, 0, 1);
        $read = 0 if defined $read && $read eq '0 but true';
        close $given;
    }
    my ($head, $content) = split /\r?\n\r?\n/, $res, 2;
    my %h;
    for (split /\r?\n/, $head // '') {
        my ($k, $v) = split /:\s*/, $_, 2;
        $h{lc $k} = $v if defined $v;
    }
    my ($code) = ($h{status} // '200') =~ /(\d{3})/;
    return { code => $code, headers => \%h, body => $content // '', stderr => $errtext,
             exit => $exit, raw => $res, read => $read };
}

# A stand-in for sendmail that records its arguments and the message.
sub fake_sendmail {
    my ($dir) = @_;
    my $path = File::Spec->catfile($dir, 'fake-sendmail');
    write_file($path, <<"EOS", 0755);
#!$^X
use strict;
binmode STDIN;
open(my \$fh, '>:raw', \$ENV{FAKE_SENDMAIL_OUT}) or die \$!;
print {\$fh} join("\\0", \@ARGV), "\\n--\\n";
# A block at a time: it runs under the memory limit of the script that calls it.
# FAKE_SENDMAIL_KILL: the script that calls it is killed once the first block is read, as a
# host's time limit may kill it; what the mail program reads after that is the mail sent.
my \$uccidi = \$ENV{FAKE_SENDMAIL_KILL};
while (sysread(STDIN, my \$blocco, 65536)) {
    print {\$fh} \$blocco;
    kill 'KILL', getppid() if \$uccidi;
    \$uccidi = 0;
}
close \$fh or die \$!;
exit(\$ENV{FAKE_SENDMAIL_EXIT} // 0);
EOS
    return $path;
}

sub url_encode {
    my ($s) = @_;
    utf8::encode($s) if utf8::is_utf8($s);
    $s =~ s/([^A-Za-z0-9_.~-])/sprintf('%%%02X', ord $1)/ge;
    return $s;
}

sub form_body {
    my (@pairs) = @_;
    my @out;
    while (@pairs) {
        my ($k, $v) = splice @pairs, 0, 2;
        push @out, url_encode($k) . '=' . url_encode($v);
    }
    return join '&', @out;
}

# The largest order the cart sends, by its own reckoning (bvnegozio.js): 500 lines whose texts,
# every character counted as its widest percent-encoded form, fill its 2 MB of form beside the
# room it keeps for the customer's fields. The texts are of two-byte characters, whose form is as
# wide as reckoned. Returns the price list's lines of the 500 articles (key 1001 on, code C1 on,
# 10.00 and a variant of 1.50) and the cart's fields of its lines (999 of each, at 11.50);
# changed: every title as the catalogue changed it after the cart was filled ("è" became "é").
sub largest_cart {
    my (%a) = @_;
    my $reckoned = sub { my $n = 0; $n += $_ < 0x80 ? 3 : $_ < 0x800 ? 6 : 9 for map { ord } split //, $_[0]; $n };
    my $per_line = int((2097152 - 65536) / 500);
    my (@list, @fields);
    for my $i (1 .. 500) {
        my ($key, $code) = (1000 + $i, "C$i");
        my $room = $per_line - 8 * 20 - 3 * 22 - $reckoned->("$key$code") - $reckoned->("Articolo $i Colore: ");
        my $title = "Articolo $i " . ("\x{e8}" x int($room / 12));
        my $entry = "\x{e0}" x (int($room / 6) - int($room / 12));
        utf8::upgrade($_) for $title, $entry;
        push @list, "A\t$key\t$code\t$title\t10.00\t22", "V\tColore\t$entry\t1.50";
        push @fields, "art_chiave_$i" => $key, "art_codice_$i" => $code,
                      "art_titolo_$i" => $a{changed} ? $title =~ tr/\x{e8}/\x{e9}/r : $title,
                      "art_varianti_$i" => "Colore: $entry", "art_qta_$i" => 999, "art_prezzo_$i" => '11.50',
                      "art_iva_$i" => '22', "art_lingua_$i" => '1';
    }
    return (\@list, \@fields);
}

1;
