      *> The price list: an item's unit price and shelf. Gives back 0, or
      *> 1 for an item not on the list. A file of its own in the folder,
      *> so that new prices need no new ORDERS.LBR.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. PRICE.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01 PRICE-LIST.
          05 FILLER PIC X(19) VALUE "BOLT    0000025A-12".
          05 FILLER PIC X(19) VALUE "NUT     0000010A-14".
          05 FILLER PIC X(19) VALUE "WASHER  0000005A-15".
          05 FILLER PIC X(19) VALUE "BRACKET 0000240C-03".
          05 FILLER PIC X(19) VALUE "HINGE   0000395C-07".
       01 FILLER REDEFINES PRICE-LIST.
          05 ENTRIES OCCURS 5 TIMES INDEXED BY E.
             10 LIST-ITEM  PIC X(8).
             10 LIST-PRICE PIC 9(5)V99.
             10 LIST-SHELF PIC X(4).
       LINKAGE SECTION.
       01 ITEM             PIC X(8).
       01 UNIT-PRICE       PIC 9(5)V99.
       01 SHELF            PIC X(4).
       PROCEDURE DIVISION USING ITEM UNIT-PRICE SHELF.
           SET E TO 1
           SEARCH ENTRIES
               AT END
                   MOVE 0 TO UNIT-PRICE
                   MOVE SPACES TO SHELF
                   MOVE 1 TO RETURN-CODE
               WHEN LIST-ITEM(E) = ITEM
                   MOVE LIST-PRICE(E) TO UNIT-PRICE
                   MOVE LIST-SHELF(E) TO SHELF
                   MOVE 0 TO RETURN-CODE
           END-SEARCH
           GOBACK.
