      * Calls SUB0001 as many times as its first word says, in the way its
      * second word says, after calling the library its third word names
      * (none for "-") and then SUB0001 to SUBnnnn once each, nnnn its
      * fourth word (none when it is missing); CALL identifier then calls
      * SUBnnnn, the one loaded last. The ways: "literal" and "id"
      * (CALL "SUB0001", CALL identifier), "cancel" and "cancel-id" (each
      * CALL followed by a CANCEL of the same form), "system" (CALL
      * identifier of CBL_TOUPPER).
       IDENTIFICATION DIVISION.
       PROGRAM-ID. CALLREP.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01 COUNT-TEXT PIC X(12).
       01 HOW PIC X(12).
       01 LIB PIC X(12).
       01 LOADED-TEXT PIC X(8).
       01 HOW-MANY PIC 9(9) BINARY.
       01 LOADED PIC 9(4).
       01 I PIC 9(9) BINARY.
       01 J PIC 9(4).
       01 TARGET PIC X(8) VALUE "SUB0001".
       01 EARLIER PIC X(8).
       01 ROUTINE PIC X(12) VALUE "CBL_TOUPPER".
       01 WORD PIC X(8) VALUE "shout".
       PROCEDURE DIVISION.
           ACCEPT COUNT-TEXT FROM ARGUMENT-VALUE
           ACCEPT HOW FROM ARGUMENT-VALUE
           ACCEPT LIB FROM ARGUMENT-VALUE
           ACCEPT LOADED-TEXT FROM ARGUMENT-VALUE
           COMPUTE HOW-MANY = FUNCTION NUMVAL(COUNT-TEXT)
           COMPUTE LOADED = FUNCTION NUMVAL(LOADED-TEXT)
           IF LIB NOT = "-"
               CALL LIB
           END-IF
           PERFORM VARYING J FROM 1 BY 1 UNTIL J > LOADED
               STRING "SUB" J DELIMITED BY SIZE INTO EARLIER
               CALL EARLIER
           END-PERFORM
           IF LOADED > 0
               MOVE EARLIER TO TARGET
           END-IF
           EVALUATE HOW
           WHEN "literal"
               PERFORM VARYING I FROM 1 BY 1 UNTIL I > HOW-MANY
                   CALL "SUB0001"
               END-PERFORM
           WHEN "id"
               PERFORM VARYING I FROM 1 BY 1 UNTIL I > HOW-MANY
                   CALL TARGET
               END-PERFORM
           WHEN "cancel"
               PERFORM VARYING I FROM 1 BY 1 UNTIL I > HOW-MANY
                   CALL "SUB0001"
                   CANCEL "SUB0001"
               END-PERFORM
           WHEN "cancel-id"
               PERFORM VARYING I FROM 1 BY 1 UNTIL I > HOW-MANY
                   CALL TARGET
                   CANCEL TARGET
               END-PERFORM
           WHEN "system"
               PERFORM VARYING I FROM 1 BY 1 UNTIL I > HOW-MANY
                   CALL ROUTINE USING WORD BY VALUE 8
               END-PERFORM
           END-EVALUATE
           GOBACK.
