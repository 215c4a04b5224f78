<%@ Language="VBScript" CodePage="65001" %>
<%
' Search page of the shop for Windows servers: reads the search data and the
' results page that the catalogue build writes beside it and answers one
' search. Every request value is treated as plain data.
Option Explicit
Response.CodePage = 65001
Response.Charset = "utf-8"
Response.AddHeader "X-Content-Type-Options", "nosniff"
Response.AddHeader "Cache-Control", "no-store"

Const MAX_TESTO = 300
Const MAX_TERMINI = 10
Const MAX_LUNGHEZZA = 40

' Characters that the build keeps in the search words of an article.
Dim PAROLA
PAROLA = "abcdefghijklmnopqrstuvwxyz0123456789" & ChrW(224) & ChrW(232) & ChrW(233) & ChrW(236) & ChrW(242) & ChrW(249)

Dim T_VUOTA, T_NESSUNO, T_PREC, T_SUCC, T_ASSENTI
T_VUOTA = "<<4-ricerca_vuota>>"
T_NESSUNO = "<<4-ricerca_nessun_risultato>>"
T_PREC = "<<4-pagina_precedente>>"
T_SUCC = "<<4-pagina_successiva>>"
T_ASSENTI = "<<4-ricerca_non_disponibile>>"

Dim perPagina, tutti, intere
perPagina = NumeroTra("<<1-search_maxart>>", 1, 100, 10)
tutti = (LCase(Trim("<<1-java_ANDORsearch>>")) <> "any")
' The whole-word option is in the shop's currency script of the same language.
intere = False
Dim opzioni
opzioni = LeggiTesto(Server.MapPath("bvvaluta.js"))
If Not IsNull(opzioni) Then intere = (InStr(1, opzioni, "sleft = ""#""", vbBinaryCompare) > 0)

Principale

Sub Principale()
    Dim testo, pagina, dati, ricerca, termini, n, nTermini
    testo = Request.QueryString("q")
    If Len(testo) = 0 Then testo = Request.Form("q")
    If Len(testo) > MAX_TESTO Then testo = Left(testo, MAX_TESTO)
    nTermini = EstraiTermini(testo, termini)

    pagina = LeggiTesto(Server.MapPath("results.htm"))
    If IsNull(pagina) Then
        Errore "503 Service Unavailable", T_ASSENTI
        Exit Sub
    End If

    Dim trovati(), totale
    totale = 0
    ReDim trovati(0)
    If nTermini > 0 Then
        dati = LeggiTesto(Server.MapPath("search.csv"))
        If IsNull(dati) Then
            Errore "503 Service Unavailable", T_ASSENTI
            Exit Sub
        End If
        totale = Cerca(dati, termini, nTermini, trovati)
    End If

    Dim pagine
    pagine = 1
    If totale > 0 Then pagine = Int((totale + perPagina - 1) / perPagina)
    n = NumeroTra(Request.QueryString("p"), 1, pagine, 1)

    Dim testa, blocco, coda, righe, i, primo, ultimo
    SeparaBlocco pagina, testa, blocco, coda
    righe = ""
    primo = (n - 1) * perPagina
    ultimo = primo + perPagina - 1
    If ultimo > totale - 1 Then ultimo = totale - 1
    For i = primo To ultimo
        righe = righe & RiempiBlocco(blocco, trovati(i))
    Next

    ricerca = ""
    For i = 0 To nTermini - 1
        If i > 0 Then ricerca = ricerca & " "
        ricerca = ricerca & termini(i)
    Next
    Dim messaggio
    messaggio = ""
    If nTermini = 0 Then
        messaggio = T_VUOTA
    ElseIf totale = 0 Then
        messaggio = T_NESSUNO
    End If

    testa = Segnaposto(testa, totale, ricerca, messaggio, n, pagine)
    coda = Segnaposto(coda, totale, ricerca, messaggio, n, pagine)
    Response.Write testa & righe & coda
End Sub

' The words of the search text, reduced as the build reduces article texts.
Function EstraiTermini(testo, ByRef termini)
    Dim parole, w, p, c, i, j, k, visto, conta
    ReDim termini(MAX_TERMINI - 1)
    conta = 0
    testo = Replace(Replace(Replace(testo, vbTab, " "), vbCr, " "), vbLf, " ")
    parole = Split(LCase(testo), " ")
    For i = 0 To UBound(parole)
        w = parole(i)
        p = ""
        For j = 1 To Len(w)
            c = Mid(w, j, 1)
            If InStr(1, PAROLA, c, vbBinaryCompare) > 0 Then p = p & c
        Next
        If Len(p) > MAX_LUNGHEZZA Then p = Left(p, MAX_LUNGHEZZA)
        If Len(p) > 0 Then
            visto = False
            For k = 0 To conta - 1
                If termini(k) = p Then visto = True
            Next
            If Not visto Then
                termini(conta) = p
                conta = conta + 1
                If conta >= MAX_TERMINI Then Exit For
            End If
        End If
    Next
    EstraiTermini = conta
End Function

' Six lines per article: page, code, title, subtitle, picture, words.
' Matching is plain text search: no search text is ever a pattern.
Function Cerca(dati, termini, nTermini, ByRef trovati)
    Dim righe, i, k, parole, trovate, cercato, conta, ok
    righe = Split(Replace(dati, vbCrLf, vbLf), vbLf)
    conta = 0
    ReDim trovati(Int((UBound(righe) + 1) / 6) + 1)
    For i = 0 To UBound(righe) - 5 Step 6
        parole = righe(i + 5)
        If Len(parole) > 0 Then
            trovate = 0
            For k = 0 To nTermini - 1
                cercato = termini(k)
                If intere Then cercato = "#" & cercato & "#"
                If InStr(1, parole, cercato, vbBinaryCompare) > 0 Then trovate = trovate + 1
            Next
            If tutti Then
                ok = (trovate = nTermini)
            Else
                ok = (trovate > 0)
            End If
            If ok Then
                trovati(conta) = Array(righe(i), righe(i + 1), righe(i + 2), righe(i + 3), righe(i + 4))
                conta = conta + 1
            End If
        End If
    Next
    Cerca = conta
End Function

' Fills one result; a value is never scanned again for placeholders.
Function RiempiBlocco(blocco, art)
    Dim out, p, q, d
    out = ""
    p = 1
    Do
        q = InStr(p, blocco, "$arg", vbBinaryCompare)
        If q = 0 Then Exit Do
        d = Mid(blocco, q + 4, 1)
        If d >= "1" And d <= "5" Then
            out = out & Mid(blocco, p, q - p) & ValoreArg(CInt(d), art)
            p = q + 5
        Else
            out = out & Mid(blocco, p, q - p + 4)
            p = q + 4
        End If
    Loop
    RiempiBlocco = out & Mid(blocco, p)
End Function

Function ValoreArg(n, art)
    Select Case n
        Case 1: ValoreArg = Attr(LinkSicuro(art(0)))
        Case 2: ValoreArg = TestoHtml(art(1))
        Case 3: ValoreArg = TestoHtml(art(2))
        Case 4: ValoreArg = TestoHtml(art(3))
        Case Else: ValoreArg = Immagine(art(4), art(2))
    End Select
End Function

' Only web addresses and relative links; anything else becomes "#".
Function LinkSicuro(u)
    Dim re
    u = Trim(u)
    Set re = New RegExp
    re.IgnoreCase = True
    re.Pattern = "^(https?://[^\s""'<>\\]+|[A-Za-z0-9_./#%?=&~-]+)$"
    If re.Test(u) And (InStr(u, ":") = 0 Or LCase(Left(u, 7)) = "http://" Or LCase(Left(u, 8)) = "https://") Then
        LinkSicuro = u
    Else
        LinkSicuro = "#"
    End If
End Function

' The picture is written again from its address and size only.
Function Immagine(tag, alt)
    Dim src, html
    Immagine = ""
    src = Attributo(tag, "src", "[^""]*")
    If Len(src) = 0 Then Exit Function
    src = LinkSicuro(src)
    If src = "#" Then Exit Function
    html = "<img src=""" & Attr(src) & """"
    If Len(Attributo(tag, "width", "[0-9]{1,4}")) > 0 Then html = html & " width=""" & Attributo(tag, "width", "[0-9]{1,4}") & """"
    If Len(Attributo(tag, "height", "[0-9]{1,4}")) > 0 Then html = html & " height=""" & Attributo(tag, "height", "[0-9]{1,4}") & """"
    Immagine = html & " alt=""" & Attr(TogliTag(alt)) & """ loading=""lazy"">"
End Function

Function Attributo(tag, nome, valore)
    Dim re, m
    Attributo = ""
    Set re = New RegExp
    re.IgnoreCase = True
    re.Pattern = "\b" & nome & "\s*=\s*""(" & valore & ")"""
    Set m = re.Execute(tag)
    If m.Count > 0 Then Attributo = m(0).SubMatches(0)
End Function

Function TogliTag(s)
    Dim re
    Set re = New RegExp
    re.Global = True
    re.Pattern = "<[^>]*>"
    TogliTag = re.Replace(s & "", "")
End Function

Function Segnaposto(t, totale, ricerca, messaggio, n, pagine)
    t = Replace(t, "$bvtrovati", CStr(totale))
    t = Replace(t, "$bvricerca", Attr(ricerca))
    t = Replace(t, "$bvmessaggio", TestoHtml(messaggio))
    t = Replace(t, "$bvpagine", Navigazione(ricerca, n, pagine))
    Segnaposto = t
End Function

Function Navigazione(ricerca, n, pagine)
    Dim base, out, i
    Navigazione = ""
    If pagine < 2 Then Exit Function
    base = "?q=" & Server.URLEncode(ricerca) & "&amp;p="
    out = "<nav class=""bv-pagine"">"
    If n > 1 Then out = out & "<a href=""" & base & (n - 1) & """ rel=""prev"">" & TestoHtml(T_PREC) & "</a> "
    For i = 1 To pagine
        If i = n Then
            out = out & "<strong aria-current=""page"">" & i & "</strong> "
        Else
            out = out & "<a href=""" & base & i & """>" & i & "</a> "
        End If
    Next
    If n < pagine Then out = out & "<a href=""" & base & (n + 1) & """ rel=""next"">" & TestoHtml(T_SUCC) & "</a>"
    Navigazione = out & "</nav>"
End Function

Sub SeparaBlocco(testo, ByRef prima, ByRef blocco, ByRef dopo)
    Dim a, b, basso
    basso = LCase(testo)
    prima = testo
    blocco = ""
    dopo = ""
    a = InStr(1, basso, "<bv_start>", vbBinaryCompare)
    If a = 0 Then Exit Sub
    prima = Left(testo, a - 1)
    b = InStr(a + 10, basso, "<bv_end>", vbBinaryCompare)
    If b = 0 Then Exit Sub
    blocco = Mid(testo, a + 10, b - a - 10)
    dopo = Mid(testo, b + 8)
End Sub

Function NumeroTra(t, minimo, massimo, predefinito)
    Dim re, v
    Set re = New RegExp
    re.Pattern = "^\s*[0-9]{1,5}\s*$"
    v = predefinito
    If re.Test(t & "") Then
        v = CLng(Trim(t))
        If v < minimo Then v = minimo
        If v > massimo Then v = massimo
    End If
    NumeroTra = v
End Function

Function LeggiTesto(percorso)
    Dim st
    LeggiTesto = Null
    On Error Resume Next
    Set st = Server.CreateObject("ADODB.Stream")
    st.Type = 2
    st.Charset = "utf-8"
    st.Open
    st.LoadFromFile percorso
    If Err.Number = 0 Then LeggiTesto = st.ReadText(-1)
    st.Close
    Err.Clear
    On Error GoTo 0
End Function

' Text for HTML: markup is shown as text; character references are kept.
Function TestoHtml(s)
    Dim re
    Set re = New RegExp
    re.Global = True
    re.Pattern = "&(?!(?:[A-Za-z][A-Za-z0-9]{1,31}|#[0-9]{1,7}|#[xX][0-9A-Fa-f]{1,6});)"
    s = re.Replace(s & "", "&amp;")
    s = Replace(s, "<", "&lt;")
    s = Replace(s, ">", "&gt;")
    s = Replace(s, """", "&quot;")
    TestoHtml = Replace(s, "'", "&#39;")
End Function

' Text for an attribute value: every special character escaped.
Function Attr(s)
    s = Replace(s & "", "&", "&amp;")
    s = Replace(s, "<", "&lt;")
    s = Replace(s, ">", "&gt;")
    s = Replace(s, """", "&quot;")
    Attr = Replace(s, "'", "&#39;")
End Function

Sub Errore(stato, testo)
    Response.Status = stato
    Response.Write "<!DOCTYPE html>" & vbCrLf & "<html><head><meta charset=""utf-8""><title>" & TestoHtml(testo) & _
        "</title></head><body><p>" & TestoHtml(testo) & "</p><p><a href=""javascript:history.back()"">&larr;</a></p></body></html>"
End Sub
%>
