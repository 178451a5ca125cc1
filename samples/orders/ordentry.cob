      *> Order entry, run as a batch: the command line holds an order
      *> number and its lines, each an item and a quantity. Prints the
      *> order with its prices, then, when every item is known, the
      *> picking list. Exit status: 0 order accepted, 1 no order on the
      *> command line, 2 order rejected (an unknown item), 3 ORDERS.LBR
      *> cannot be loaded.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. ORDENTRY.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01 ORDER-TEXT       PIC X(128).
       01 WORD-COUNT       PIC 9(3).
       01 SHOWN-COUNT      PIC ZZ9.
       01 WORD             PIC X(16).
       01 ORDER-NO         PIC 9(6).
       01 CHECK-DIGIT      PIC 9.
       01 LINE-COUNT       PIC 99 VALUE 0.
       01 ORDER-LINES.
          05 ORDER-LINE OCCURS 20 TIMES.
             10 ITEM       PIC X(8).
             10 QTY        PIC 9(4).
       01 AMOUNT           PIC 9(7)V99.
       01 TOTAL            PIC 9(7)V99 VALUE 0.
       01 UNKNOWN-COUNT    PIC 99 VALUE 0.
       01 I                PIC 99.
       01 DIGITS           PIC 99.
       01 DIGITS-MAX       PIC 99.
       PROCEDURE DIVISION.
           ACCEPT ORDER-TEXT FROM COMMAND-LINE
           ACCEPT WORD-COUNT FROM ARGUMENT-NUMBER
           MOVE WORD-COUNT TO SHOWN-COUNT
           DISPLAY "ORDENTRY: order ["
                   FUNCTION TRIM(ORDER-TEXT TRAILING) "], "
                   FUNCTION TRIM(SHOWN-COUNT) " words"
           PERFORM READ-ORDER
           CALL "ORDERS.LBR"
               ON EXCEPTION
                   DISPLAY "ORDENTRY: cannot load ORDERS.LBR"
                   MOVE 3 TO RETURN-CODE
                   STOP RUN
           END-CALL
           CALL "CHKDIGIT" USING ORDER-NO CHECK-DIGIT
           DISPLAY "Order " ORDER-NO "-" CHECK-DIGIT
           PERFORM VARYING I FROM 1 BY 1 UNTIL I > LINE-COUNT
               CALL "ORDLINE" USING ITEM(I) QTY(I) AMOUNT
               IF RETURN-CODE = 0
                   ADD AMOUNT TO TOTAL
               ELSE
                   ADD 1 TO UNKNOWN-COUNT
               END-IF
           END-PERFORM
           CALL "ORD-TOTL" USING TOTAL UNKNOWN-COUNT
           IF UNKNOWN-COUNT > 0
               MOVE 2 TO RETURN-CODE
               GOBACK
           END-IF
      *>   LINENO numbered the order's lines; cancelled, it starts
      *>   again from 1 for the picking list.
           CANCEL "LINENO"
           DISPLAY "Picking list"
           PERFORM VARYING I FROM 1 BY 1 UNTIL I > LINE-COUNT
               CALL "PICKLINE" USING ITEM(I) QTY(I)
           END-PERFORM
           MOVE 0 TO RETURN-CODE
           GOBACK.

       READ-ORDER.
           IF WORD-COUNT < 3 OR FUNCTION MOD(WORD-COUNT, 2) = 0
                   OR WORD-COUNT > 41
               PERFORM NO-ORDER
           END-IF
           ACCEPT WORD FROM ARGUMENT-VALUE
           MOVE 6 TO DIGITS-MAX
           PERFORM CHECK-NUMBER
           MOVE WORD(1:DIGITS) TO ORDER-NO
           PERFORM UNTIL LINE-COUNT * 2 + 1 = WORD-COUNT
               ADD 1 TO LINE-COUNT
               ACCEPT WORD FROM ARGUMENT-VALUE
               IF WORD(9:) NOT = SPACES
                   PERFORM NO-ORDER
               END-IF
               MOVE WORD TO ITEM(LINE-COUNT)
               ACCEPT WORD FROM ARGUMENT-VALUE
               MOVE 4 TO DIGITS-MAX
               PERFORM CHECK-NUMBER
               MOVE WORD(1:DIGITS) TO QTY(LINE-COUNT)
               IF QTY(LINE-COUNT) = 0
                   PERFORM NO-ORDER
               END-IF
           END-PERFORM.

      *>   WORD must be 1 to DIGITS-MAX digits; DIGITS counts them.
       CHECK-NUMBER.
           MOVE 0 TO DIGITS
           INSPECT WORD TALLYING DIGITS FOR CHARACTERS BEFORE SPACE
           IF DIGITS = 0 OR DIGITS > DIGITS-MAX
               PERFORM NO-ORDER
           END-IF
           IF WORD(1:DIGITS) IS NOT NUMERIC
               PERFORM NO-ORDER
           END-IF.

       NO-ORDER.
           DISPLAY "usage: launcher-a ORDER-NO ITEM QTY [ITEM QTY]..."
           MOVE 1 TO RETURN-CODE
           STOP RUN.
