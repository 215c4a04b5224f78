// carrello <<1-IDlingua>>
var iva = <<1-java_ivacompresa>>;
var minimo = <<1-java_minimo>>;
