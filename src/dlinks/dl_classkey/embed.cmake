# The text of IN as a C++ raw string literal in OUT.
file(READ ${IN} text)
file(WRITE ${OUT} "R\"KSMKEY(${text})KSMKEY\"\n")
