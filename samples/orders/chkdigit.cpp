// CHKDIGIT, a C++ module called from COBOL: the check digit of a six-digit
// order number (Luhn's rule), so that a mistyped number shows. Items as
// pointers: CALL "CHKDIGIT" USING ORDER-NO (PIC 9(6)) CHECK-DIGIT (PIC 9).

extern "C" __attribute__((visibility("default"))) int CHKDIGIT(const char* number, char* digit) {
    int sum = 0;
    for (int i = 0; i < 6; ++i) {
        const int d = number[5 - i] - '0';
        if (d < 0 || d > 9) return 1;
        const int weighted = i % 2 == 0 ? d * 2 : d;
        sum += weighted > 9 ? weighted - 9 : weighted;
    }
    *digit = static_cast<char>('0' + (10 - sum % 10) % 10);
    return 0;
}
