<% var csv = "search<<1-IDlingua>>.csv"; %>
