      *> One line of the picking list: numbered, with the item's shelf.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. PICKLINE.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01 LINE-NO          PIC 99.
       01 UNIT-PRICE       PIC 9(5)V99.
       01 SHELF            PIC X(4).
       01 SHOWN-QTY        PIC Z(3)9.
       01 SHOWN-NO         PIC Z9.
       LINKAGE SECTION.
       01 ITEM             PIC X(8).
       01 QTY              PIC 9(4).
       PROCEDURE DIVISION USING ITEM QTY.
           CALL "LINENO" USING LINE-NO
           CALL "PRICE" USING ITEM UNIT-PRICE SHELF
           MOVE QTY TO SHOWN-QTY
           MOVE LINE-NO TO SHOWN-NO
           DISPLAY " " SHOWN-NO " " SHELF " " ITEM " " SHOWN-QTY
           GOBACK.
