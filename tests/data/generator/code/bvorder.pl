#!<<1-perl_path>>
my $shop = "<<1-perl_shopname>>";
my $to = "<<1-perl_email>>";
<<1-perl_testo_email>>
print "Location: <<1-perl_shopURL>>/thankyou.htm\n\n";
