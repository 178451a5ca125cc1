      *> The order's last lines: its total, and whether it is accepted.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. ORD-TOTL.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01 TOTAL-LINE.
          05 FILLER        PIC X(31) VALUE "Total".
          05 SHOWN-TOTAL   PIC Z(6)9.99.
       01 SHOWN-COUNT      PIC Z9.
       LINKAGE SECTION.
       01 TOTAL            PIC 9(7)V99.
       01 UNKNOWN-COUNT    PIC 99.
       PROCEDURE DIVISION USING TOTAL UNKNOWN-COUNT.
           MOVE TOTAL TO SHOWN-TOTAL
           DISPLAY TOTAL-LINE
           IF UNKNOWN-COUNT = 0
               DISPLAY "Order accepted"
           ELSE
               MOVE UNKNOWN-COUNT TO SHOWN-COUNT
               DISPLAY "Order rejected: "
                       FUNCTION TRIM(SHOWN-COUNT) " unknown item(s)"
           END-IF
           GOBACK.
