# cmake -DIN=FILE -DOUT=FILE -P crlf.cmake: a copy of a text file with DOS
# line ends (CR LF), whatever ends its lines had.
file(READ ${IN} text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
