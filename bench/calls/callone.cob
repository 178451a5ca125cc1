      * Loads the library its first word names and calls its member the
      * second word names.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. CALLONE.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01 LIB PIC X(12).
       01 TARGET PIC X(12).
       PROCEDURE DIVISION.
           ACCEPT LIB FROM ARGUMENT-VALUE
           ACCEPT TARGET FROM ARGUMENT-VALUE
           CALL LIB
           CALL TARGET
           GOBACK.
