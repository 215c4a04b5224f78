package BvFixedTime;
# Loaded into a script under test (PERL5OPT=-MBvFixedTime): its clock stands at BV_FIXED_TIME, so
# what it counts per minute does not depend on when the test happens to run.
use strict;
use warnings;

BEGIN {
    *CORE::GLOBAL::time = sub () { $ENV{BV_FIXED_TIME} // CORE::time() };
}

1;
