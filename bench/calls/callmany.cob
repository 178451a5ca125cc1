      * Calls SUB0001 to SUBnnnn once each, nnnn its first word, after
      * calling the library its second word names (none for "-").
       IDENTIFICATION DIVISION.
       PROGRAM-ID. CALLMANY.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01 COUNT-TEXT PIC X(8).
       01 LIB PIC X(12).
       01 HOW-MANY PIC 9(4).
       01 I PIC 9(4).
       01 TARGET PIC X(8).
       PROCEDURE DIVISION.
           ACCEPT COUNT-TEXT FROM ARGUMENT-VALUE
           ACCEPT LIB FROM ARGUMENT-VALUE
           COMPUTE HOW-MANY = FUNCTION NUMVAL(COUNT-TEXT)
           IF LIB NOT = "-"
               CALL LIB
           END-IF
           PERFORM VARYING I FROM 1 BY 1 UNTIL I > HOW-MANY
               STRING "SUB" I DELIMITED BY SIZE INTO TARGET
               CALL TARGET
           END-PERFORM
           GOBACK.
