// INKEY$, the blocking key reader INPUT waits in and the INPUT line editor.
// A character is one byte of the ring, a key without one 0 and its scan
// code; a menu choice or button key waits in menupendingchar.
#include "keyboard.h"

#include "console.h"
#include "core/core.h"

namespace {
constexpr int keywaitms = 50;  // longest wait for a key before the ring is looked at again

// Takes the next key from the ring: its character, or 1000 + scan code for
// a key without one; -1 when the ring is empty.
int takekey()
{
    const int b = keyringget();
    if (b != 0) return b;
    const int scan = keyringget();
    return scan < 0 ? -1 : 1000 + scan;
}
}  // namespace

int getonechar()
{
    for (;;) {
        if (menupendingchar != 0) return 13;
        if (keyringcount() > 0) {
            const int k = takekey();
            if (k < 0) continue;
            if (k < 1000) return k;
            if (k == WKEY_LEFT || k == WKEY_RIGHT || k == WKEY_DELETE) return k;
            continue;  // other keys without a character are dropped
        }
        // A closed window, or a script with no more keys, ends the program
        // as a normal end.
        if (messagewait(keywaitms) != 0) rtexit(0);
    }
}

void rtfinkey(int /*id*/, double* /*value*/, uint8_t* buf, int32_t* len)
{
    *len = 0;
    if (menupendingchar != 0) {
        const int32_t v = menupendingchar;
        menupendingchar = 0;
        if (v < 1000) {
            buf[(*len)++] = static_cast<uint8_t>(v);
        } else {
            buf[(*len)++] = 0;
            buf[(*len)++] = static_cast<uint8_t>(v - 1000);
        }
    } else if (keyringcount() > 0) {
        const int k = takekey();
        if (k >= 1000) {
            buf[(*len)++] = 0;
            buf[(*len)++] = static_cast<uint8_t>(k - 1000);
        } else if (k >= 0) {
            buf[(*len)++] = static_cast<uint8_t>(k);
        }
    } else {
        // Nothing: the host hands over the script's next item, naps while
        // the program only polls, and ends an idle run.
        messagepoll();
    }
    buf[*len] = 0;
}

namespace {
// Echoes one editor character at the cursor (text modes).
void echo(int c)
{
    cprint(c);
}

// Closes the gap at position i of the n-character line, redrawing the rest
// of it and bringing the cursor back to i.
void closegap(uint8_t* buf, int i, int n)
{
    for (int j = i; j < n - 1; ++j) {
        buf[j] = buf[j + 1];
        echo(buf[j]);
    }
    echo(' ');
    for (int j = 0; j < n - i; ++j) echo(29);
}

// The line in the pixel-addressed modes: drawn whole from where the input
// started after each key, padded with blanks over what was drawn before.
struct pixelline {
    int row = 0, col = 0;
    int drawn = 0;  // characters drawn last time
    void show(const uint8_t* buf, int n, int i)
    {
        currentrow = static_cast<int16_t>(row);
        currentcol = static_cast<int16_t>(col);
        printstring(buf, n);
        static const uint8_t blank = ' ';
        for (int k = n; k < drawn; ++k) printstring(&blank, 1);
        drawn = n;
        currentrow = static_cast<int16_t>(row);
        currentcol = static_cast<int16_t>(col + i * charxsize);
        caretmove();
    }
};
}  // namespace

int rtinputstring(uint8_t* buf, int stype)
{
    constexpr int limit = 255;
    int i = 0, n = 0;
    // Text modes echo into the console; graphics modes below 1000 echo
    // nothing; from 1000 the line is drawn whole after each key.
    const bool echoes = screenmode == 0;
    const bool pixels = screenmode >= 1000;
    pixelline line;
    line.row = currentrow;
    line.col = currentcol;
    while (i < limit) {
        int key = getonechar();
        int c = key < 1000 ? key & 0xFF : 0;
        if (key >= 1000) {
            if (key == WKEY_LEFT) {
                if (i > 0) {
                    --i;
                    if (echoes) echo(29);
                    if (pixels) line.show(buf, n, i);
                }
                continue;
            }
            if (key == WKEY_DELETE) {
                if (n > 0 && i < n) {
                    if (echoes) {
                        closegap(buf, i, n);
                    } else {
                        for (int j = i; j < n - 1; ++j) buf[j] = buf[j + 1];
                    }
                    --n;
                    if (pixels) line.show(buf, n, i);
                }
                continue;
            }
            if (key != WKEY_RIGHT) continue;
            c = i < n ? buf[i] : ' ';
        }
        if (c != 13 && c != 8 && echoes) echo(c);
        if (c == 13 || (c == 44 && stype != 2)) break;  // a whole line (2) keeps its commas
        if (c == 8) {
            // Backspace removes the character before the cursor and closes the
            // gap, so that the screen and the line always agree.
            if (i > 0) {
                --i;
                if (echoes) {
                    echo(29);
                    closegap(buf, i, n);
                } else {
                    for (int j = i; j < n - 1; ++j) buf[j] = buf[j + 1];
                }
                --n;
                if (pixels) line.show(buf, n, i);
            }
            continue;
        }
        if (stype == 1 && c == 34) continue;
        buf[i] = static_cast<uint8_t>(c);
        if (i == n) ++n;
        ++i;
        if (pixels) line.show(buf, n, i);
    }
    buf[n] = 0;
    return n;
}
