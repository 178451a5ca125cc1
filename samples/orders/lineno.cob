      *> Hands out line numbers 1, 2, 3, ... from WORKING-STORAGE, which
      *> keeps its value from one CALL to the next until a CANCEL.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. LINENO.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01 LAST-NO          PIC 99 VALUE 0.
       LINKAGE SECTION.
       01 LINE-NO          PIC 99.
       PROCEDURE DIVISION USING LINE-NO.
           ADD 1 TO LAST-NO
           MOVE LAST-NO TO LINE-NO
           GOBACK.
