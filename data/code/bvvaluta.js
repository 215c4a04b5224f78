/* Currencies, number notation and search options of the shop, written by
   the catalogue build; kept apart so that an odd currency text cannot stop
   the other page scripts. */
<<1-java_valuta>>
<<1-java_sepsearch>>
