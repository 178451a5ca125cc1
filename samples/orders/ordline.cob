      *> One line of an order: numbers it, prices it from the price list
      *> and prints it. Gives back 0, or 1 for an item not on the list.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. ORDLINE.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01 LINE-NO          PIC 99.
       01 UNIT-PRICE       PIC 9(5)V99.
       01 SHELF            PIC X(4).
       01 SHOWN-QTY        PIC Z(3)9.
       01 SHOWN-NO         PIC Z9.
       01 SHOWN-PRICE      PIC Z(4)9.99.
       01 SHOWN-AMOUNT     PIC Z(6)9.99.
       LINKAGE SECTION.
       01 ITEM             PIC X(8).
       01 QTY              PIC 9(4).
       01 AMOUNT           PIC 9(7)V99.
       PROCEDURE DIVISION USING ITEM QTY AMOUNT.
           CALL "LINENO" USING LINE-NO
           CALL "PRICE" USING ITEM UNIT-PRICE SHELF
           MOVE QTY TO SHOWN-QTY
           MOVE LINE-NO TO SHOWN-NO
           IF RETURN-CODE NOT = 0
               DISPLAY " " SHOWN-NO " " ITEM " " SHOWN-QTY
                       "   unknown item"
               MOVE 0 TO AMOUNT
               MOVE 1 TO RETURN-CODE
               GOBACK
           END-IF
           COMPUTE AMOUNT = QTY * UNIT-PRICE
           MOVE UNIT-PRICE TO SHOWN-PRICE
           MOVE AMOUNT TO SHOWN-AMOUNT
           DISPLAY " " SHOWN-NO " " ITEM " " SHOWN-QTY " x "
                   SHOWN-PRICE " = " SHOWN-AMOUNT
           MOVE 0 TO RETURN-CODE
           GOBACK.
