      * Calls SUB0001 as many times as its first word says, by a literal or
      * by an identifier as its second word says, after calling the library
      * its third word names (none for "-").
       IDENTIFICATION DIVISION.
       PROGRAM-ID. CALLREP.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01 COUNT-TEXT PIC X(12).
       01 HOW PIC X(8).
       01 LIB PIC X(12).
       01 HOW-MANY PIC 9(9) BINARY.
       01 I PIC 9(9) BINARY.
       01 TARGET PIC X(8) VALUE "SUB0001".
       PROCEDURE DIVISION.
           ACCEPT COUNT-TEXT FROM ARGUMENT-VALUE
           ACCEPT HOW FROM ARGUMENT-VALUE
           ACCEPT LIB FROM ARGUMENT-VALUE
           COMPUTE HOW-MANY = FUNCTION NUMVAL(COUNT-TEXT)
           IF LIB NOT = "-"
               CALL LIB
           END-IF
           IF HOW = "literal"
               PERFORM VARYING I FROM 1 BY 1 UNTIL I > HOW-MANY
                   CALL "SUB0001"
               END-PERFORM
           ELSE
               PERFORM VARYING I FROM 1 BY 1 UNTIL I > HOW-MANY
                   CALL TARGET
               END-PERFORM
           END-IF
           GOBACK.
