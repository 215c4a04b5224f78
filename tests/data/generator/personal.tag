<<5-firma>>
La Bottega di Prova
