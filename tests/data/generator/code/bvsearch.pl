#!<<1-perl_path>>
# search <<1-IDnegozio>>
my $csv = "search<<1-IDnegozio>>.csv";
my $results = "results<<1-IDnegozio>>.htm";
