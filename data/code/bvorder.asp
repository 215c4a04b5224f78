<%@ Language="VBScript" CodePage="65001" %>
<%
' Order page of the shop for Windows servers: receives the customer's data
' and the cart from the order page and mails them to the shop's own address.
' Every request value is treated as plain data.
Option Explicit
Response.CodePage = 65001
Response.Charset = "utf-8"
Response.AddHeader "X-Content-Type-Options", "nosniff"
Response.AddHeader "Cache-Control", "no-store"

' Mail server used by the shop's web server.
Const SMTP_SERVER = "localhost"
Const SMTP_PORT = 25

' The cart keeps to the same limits (bvnegozio.js), as the Perl script does: an order it sends is
' never refused for its size.
Const MAX_CORPO = 2097152
Const MAX_RIGHE = 500
Const MAX_CODICE = 1000
Const MAX_TITOLO = 2000
Const MAX_VARIANTI = 4000
Const MAX_NOTE = 4000
' Bytes of a refused body still read (and thrown away) before the answer, so that the server
' delivers the answer rather than dropping a connection whose body was left unread.
Const MAX_SCARTO = 33554432

Dim NEGOZIO_EMAIL, NEGOZIO_NOME, VALUTA, IVA_COMPRESA
NEGOZIO_EMAIL = Trim("<<1-email_ordini>>")
NEGOZIO_NOME = "<<1-negozio>>"
VALUTA = "<<1-valuta>>"
IVA_COMPRESA = (Trim("<<1-java_ivacompresa>>") = "1")

Dim T
Set T = Server.CreateObject("Scripting.Dictionary")
T("errore") = "<<4-errore_titolo>>"
T("metodo") = "<<4-err_metodo>>"
T("grande") = "<<4-err_troppo_grande>>"
T("obbligatori") = "<<4-err_obbligatori>>"
T("email_errata") = "<<4-err_email>>"
T("caratteri") = "<<4-err_caratteri>>"
T("lungo") = "<<4-err_troppo_lungo>>"
T("privacy") = "<<4-err_privacy>>"
T("vuoto") = "<<4-err_carrello_vuoto>>"
T("righe") = "<<4-err_righe>>"
T("invio") = "<<4-err_invio>>"
T("configurazione") = "<<4-err_configurazione>>"
T("indietro") = "<<4-torna_indietro>>"
T("oggetto") = "<<4-ordine_oggetto>>"
T("intestazione") = "<<4-ordine_intestazione>>"
T("cliente") = "<<4-ordine_cliente>>"
T("articoli") = "<<4-ordine_articoli>>"
T("imponibile") = "<<4-ordine_imponibile>>"
T("iva") = "<<4-ordine_iva>>"
T("totale") = "<<4-ordine_totale>>"
T("nota_prezzi") = "<<4-ordine_nota_prezzi>>"
T("risposta") = "<<4-ordine_risposta_suggerita>>"
T("nome") = "<<4-nome>>"
T("cognome") = "<<4-cognome>>"
T("azienda") = "<<4-azienda>>"
T("codfisc") = "<<4-codfisc>>"
T("indirizzo") = "<<4-indirizzo>>"
T("cap") = "<<4-cap>>"
T("citta") = "<<4-citta>>"
T("provincia") = "<<4-provincia>>"
T("nazione") = "<<4-nazione>>"
T("telefono") = "<<4-telefono>>"
T("email") = "<<4-email>>"
T("pagamento") = "<<4-pagamento>>"
T("note") = "<<4-note_ordine>>"

' Customer fields: name, maximum length, required.
Dim CAMPI
CAMPI = Array( _
    Array("nome", 80, True), Array("cognome", 80, True), Array("azienda", 120, False), _
    Array("codfisc", 32, False), Array("indirizzo", 160, True), Array("cap", 16, True), _
    Array("citta", 80, True), Array("provincia", 40, False), Array("nazione", 60, False), _
    Array("telefono", 40, False), Array("email", 254, True), Array("pagamento", 80, False))

Principale

Sub Principale()
    If UCase(Request.ServerVariables("REQUEST_METHOD")) <> "POST" Then
        ScartaCorpo
        Errore "405 Method Not Allowed", T("metodo")
        Exit Sub
    End If
    If Not EmailValida(NEGOZIO_EMAIL) Then
        ScartaCorpo
        Errore "500 Internal Server Error", T("configurazione")
        Exit Sub
    End If
    If Request.TotalBytes > MAX_CORPO Then
        ScartaCorpo
        Errore "413 Payload Too Large", T("grande")
        Exit Sub
    End If

    ' A robot fills the hidden field: answer as if all went well.
    If Len(Request.Form("sito_web")) > 0 Then
        Response.Redirect "thankyou.htm"
        Exit Sub
    End If

    Dim c, i, nome, v, maxLen
    Set c = Server.CreateObject("Scripting.Dictionary")
    For i = 0 To UBound(CAMPI)
        nome = CAMPI(i)(0)
        maxLen = CAMPI(i)(1)
        v = SenzaBidi(Request.Form(nome) & "")
        If HaControlli(v) Then
            Errore "400 Bad Request", T("caratteri")
            Exit Sub
        End If
        v = Trim(v)
        If Len(v) > maxLen Then
            Errore "400 Bad Request", T("lungo")
            Exit Sub
        End If
        If CAMPI(i)(2) And Len(v) = 0 Then
            Errore "400 Bad Request", T("obbligatori")
            Exit Sub
        End If
        c(nome) = v
    Next
    If Not EmailValida(c("email")) Then
        Errore "400 Bad Request", T("email_errata")
        Exit Sub
    End If
    Dim note
    note = Replace(Replace(SenzaBidi(Request.Form("note") & ""), vbCrLf, vbLf), vbCr, vbLf)
    note = Replace(Replace(Replace(note, ChrW(&H85), vbLf), ChrW(&H2028), vbLf), ChrW(&H2029), vbLf)
    If Len(note) > MAX_NOTE Then
        Errore "400 Bad Request", T("lungo")
        Exit Sub
    End If
    ' A run of blanks would push what follows it onto a line of its own in a mail program that
    ' wraps long lines, out of the note's quote.
    Dim bianchi
    Set bianchi = New RegExp
    bianchi.Global = True
    bianchi.Pattern = "[ \t\u00A0\u1680\u2000-\u200A\u202F\u205F\u3000]+"
    note = bianchi.Replace(note, " ")
    v = LCase(Request.Form("privacy") & "")
    If v <> "1" And v <> "on" And v <> "si" And v <> "yes" Then
        Errore "400 Bad Request", T("privacy")
        Exit Sub
    End If

    Dim righe, problema
    problema = LeggiRighe(righe)
    If Len(problema) > 0 Then
        Errore "400 Bad Request", problema
        Exit Sub
    End If
    If UBound(righe) < 0 And Len(Trim(Replace(note, vbLf, ""))) = 0 Then
        Errore "400 Bad Request", T("vuoto")
        Exit Sub
    End If

    Dim oggetto, corpo
    oggetto = T("oggetto") & " - " & NEGOZIO_NOME & " - " & c("nome") & " " & c("cognome")
    corpo = ComponiCorpo(c, note, righe)
    If Not Spedisci(NEGOZIO_EMAIL, c("email"), oggetto, corpo) Then
        Errore "500 Internal Server Error", T("invio")
        Exit Sub
    End If
    Response.Redirect "thankyou.htm"
End Sub

' Text without the controls of writing direction, which would let a customer's text show itself
' (and what follows it in a line of the mail) reordered.
Function SenzaBidi(s)
    Dim re
    Set re = New RegExp
    re.Global = True
    re.Pattern = "[\u061C\u200E\u200F\u202A-\u202E\u2066-\u2069]"
    SenzaBidi = re.Replace(s, "")
End Function

' The body read and thrown away (up to MAX_SCARTO) before a refusal that reads no form.
Sub ScartaCorpo()
    Dim resto, n, blocco
    resto = Request.TotalBytes
    If resto > MAX_SCARTO Then resto = MAX_SCARTO
    Do While resto > 0
        n = 65536
        If n > resto Then n = resto
        blocco = Request.BinaryRead(n)
        If n <= 0 Then Exit Do
        resto = resto - n
    Loop
End Sub

' A line of the note in lines short enough for a mail program not to wrap them (70 characters
' and the quote), broken at a blank where there is one.
Function ACapo(riga)
    Dim resto, taglio, s
    resto = riga
    s = ""
    Do While Len(resto) > 70
        taglio = InStrRev(resto, " ", 71)
        If taglio > 1 Then
            s = s & "> " & Left(resto, taglio - 1) & vbCrLf
            resto = Mid(resto, taglio + 1)
        Else
            s = s & "> " & Left(resto, 70) & vbCrLf
            resto = Mid(resto, 71)
        End If
    Loop
    If Len(resto) > 0 Then ACapo = s & "> " & resto & vbCrLf Else ACapo = s
End Function

' True when the text holds a line break (those a mail program shows as one too) or another
' control character.
Function HaControlli(s)
    Dim re
    Set re = New RegExp
    re.Pattern = "[\x00-\x1F\x7F\u0085\u2028\u2029]"
    HaControlli = re.Test(s)
End Function

Function LeggiRighe(ByRef righe)
    Dim n, i, k, r, chiavi, v, re
    LeggiRighe = ""
    righe = Array()
    n = Request.Form("righe") & ""
    If n = "" Then n = "0"
    Set re = New RegExp
    re.Pattern = "^[0-9]{1,4}$"
    If Not re.Test(n) Then
        LeggiRighe = T("righe")
        Exit Function
    End If
    n = CLng(n)
    If n > MAX_RIGHE Then
        LeggiRighe = T("righe")
        Exit Function
    End If
    If n = 0 Then Exit Function
    ReDim righe(n - 1)
    chiavi = Array("codice", "titolo", "varianti", "qta", "prezzo", "iva")
    For i = 1 To n
        Set r = Server.CreateObject("Scripting.Dictionary")
        For k = 0 To UBound(chiavi)
            v = SenzaBidi(Request.Form("art_" & chiavi(k) & "_" & i) & "")
            If HaControlli(v) Then
                LeggiRighe = T("caratteri")
                Exit Function
            End If
            r(chiavi(k)) = Trim(v)
        Next
        If Len(r("codice")) > MAX_CODICE Or Len(r("titolo")) > MAX_TITOLO Or Len(r("varianti")) > MAX_VARIANTI Then
            LeggiRighe = T("lungo")
            Exit Function
        End If
        If r("iva") = "" Then r("iva") = "0"
        If Not (Corrisponde(r("qta"), "^[0-9]{1,4}$") And Corrisponde(r("prezzo"), "^[0-9]{1,9}(\.[0-9]{1,4})?$") _
                And Corrisponde(r("iva"), "^[0-9]{1,2}(\.[0-9]{1,2})?$")) Then
            LeggiRighe = T("righe")
            Exit Function
        End If
        If CLng(r("qta")) < 1 Then
            LeggiRighe = T("righe")
            Exit Function
        End If
        Set righe(i - 1) = r
    Next
End Function

Function Corrisponde(s, modello)
    Dim re
    Set re = New RegExp
    re.Pattern = modello
    Corrisponde = re.Test(s)
End Function

' Numbers written with a point whatever the server's regional settings.
Function Numero(s)
    Dim parti, v
    parti = Split(s & ".", ".")
    v = CDbl(parti(0))
    If Len(parti(1)) > 0 Then v = v + CDbl(parti(1)) / (10 ^ Len(parti(1)))
    Numero = v
End Function

Function Importo(n)
    Dim t
    t = Replace(FormatNumber(n, 2, -1, 0, 0), ",", ".")
    Importo = VALUTA & t
End Function

Function ComponiCorpo(c, note, righe)
    Dim s, i, r, k, importoRiga, ivaRiga, netto, imposta, riga, conferma
    s = T("intestazione") & vbCrLf & vbCrLf & "== " & T("cliente") & " ==" & vbCrLf
    For i = 0 To UBound(CAMPI)
        k = CAMPI(i)(0)
        If Len(c(k)) > 0 Then s = s & T(k) & ": " & c(k) & vbCrLf
    Next
    ' The customer's note before the cart and its totals, every line quoted: none of it can pass
    ' for a line of the shop's.
    If Len(Trim(Replace(note, vbLf, ""))) > 0 Then
        Dim righeNota, j
        Dim testoNota
        testoNota = note
        Do While Right(testoNota, 1) = vbLf
            testoNota = Left(testoNota, Len(testoNota) - 1)
        Loop
        righeNota = Split(testoNota, vbLf)
        s = s & vbCrLf & "== " & T("note") & " ==" & vbCrLf
        For j = 0 To UBound(righeNota)
            If Len(righeNota(j)) > 0 Then s = s & ACapo(righeNota(j)) Else s = s & ">" & vbCrLf
        Next
    End If
    If UBound(righe) >= 0 Then
        s = s & vbCrLf & "== " & T("articoli") & " ==" & vbCrLf
        netto = 0
        imposta = 0
        For i = 0 To UBound(righe)
            Set r = righe(i)
            importoRiga = CLng(r("qta")) * Numero(r("prezzo"))
            If IVA_COMPRESA Then
                ivaRiga = importoRiga - importoRiga / (1 + Numero(r("iva")) / 100)
                netto = netto + importoRiga - ivaRiga
            Else
                ivaRiga = importoRiga * Numero(r("iva")) / 100
                netto = netto + importoRiga
            End If
            imposta = imposta + ivaRiga
            riga = r("qta") & " x "
            If Len(r("codice")) > 0 Then riga = riga & "[" & r("codice") & "] "
            riga = riga & r("titolo")
            If Len(r("varianti")) > 0 Then riga = riga & " (" & r("varianti") & ")"
            riga = riga & " - " & Importo(Numero(r("prezzo"))) & " = " & Importo(importoRiga)
            If Numero(r("iva")) > 0 Then riga = riga & " (" & T("iva") & " " & r("iva") & "%)"
            s = s & riga & vbCrLf
        Next
        s = s & vbCrLf
        If Not (IVA_COMPRESA And imposta = 0) Then
            s = s & T("imponibile") & ": " & Importo(netto) & vbCrLf & T("iva") & ": " & Importo(imposta) & vbCrLf
        End If
        s = s & T("totale") & ": " & Importo(netto + imposta) & vbCrLf & T("nota_prezzi") & vbCrLf
    End If
    conferma = TestoConferma()
    If Len(conferma) > 0 Then
        s = s & vbCrLf & String(40, "-") & vbCrLf & T("risposta") & vbCrLf & vbCrLf & conferma & vbCrLf
    End If
    ComponiCorpo = s
End Function

' The confirmation text, as statements made by the build.
Function TestoConferma()
    Dim info
    info = ""
<<1-testo_email>>
    TestoConferma = Replace(info, "\n", vbCrLf)
End Function

' The recipient is the shop's own address alone; the customer is only the
' address for replies.
Function Spedisci(destinatario, rispondiA, oggetto, corpo)
    Dim m, cfg, schema
    Spedisci = False
    If HaControlli(destinatario) Or HaControlli(rispondiA) Or HaControlli(oggetto) Then Exit Function
    schema = "http://schemas.microsoft.com/cdo/configuration/"
    On Error Resume Next
    Set cfg = Server.CreateObject("CDO.Configuration")
    cfg.Fields(schema & "sendusing") = 2
    cfg.Fields(schema & "smtpserver") = SMTP_SERVER
    cfg.Fields(schema & "smtpserverport") = SMTP_PORT
    cfg.Fields.Update
    Set m = Server.CreateObject("CDO.Message")
    Set m.Configuration = cfg
    m.From = destinatario
    m.To = destinatario
    m.ReplyTo = rispondiA
    m.Subject = oggetto
    m.BodyPart.Charset = "utf-8"
    m.TextBody = corpo
    m.TextBodyPart.Charset = "utf-8"
    ' Long lines of a note stay valid mail.
    m.TextBodyPart.ContentTransferEncoding = "quoted-printable"
    m.Send
    Spedisci = (Err.Number = 0)
    Err.Clear
    On Error GoTo 0
End Function

Function EmailValida(e)
    EmailValida = False
    If Len(e) = 0 Or Len(e) > 254 Then Exit Function
    ' An encoded word ("=?...?=") in the name is read otherwise by mail programs.
    If InStr(e, "=?") > 0 Or InStr(e, "?=") > 0 Then Exit Function
    EmailValida = Corrisponde(e, "^[A-Za-z0-9.!#$%&'*+/=?^_`{|}~-]{1,64}@[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?(\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)+$")
End Function

Function Attr(s)
    s = Replace(s & "", "&", "&amp;")
    s = Replace(s, "<", "&lt;")
    s = Replace(s, ">", "&gt;")
    s = Replace(s, """", "&quot;")
    Attr = Replace(s, "'", "&#39;")
End Function

Sub Errore(stato, testo)
    Response.Status = stato
    Response.Write "<!DOCTYPE html>" & vbCrLf & "<html><head><meta charset=""utf-8"">" & _
        "<meta name=""viewport"" content=""width=device-width, initial-scale=1"">" & _
        "<title>" & Attr(T("errore")) & "</title>" & _
        "<style>body{font-family:system-ui,sans-serif;max-width:36rem;margin:3rem auto;padding:0 1rem;color:#222}</style>" & _
        "</head><body><h1>" & Attr(T("errore")) & "</h1><p>" & Attr(testo) & "</p>" & _
        "<p><a href=""javascript:history.back()"">" & Attr(T("indietro")) & "</a></p></body></html>"
End Sub
%>
