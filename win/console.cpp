// The window console, in the least form that runs a program: the character
// memory, text written with wrap and scroll, CLS, LOCATE, COLOR in text
// mode, drawn with the 8x16 PC font scaled to the cell. The whole console
// of its own (pixel modes, printer routing, the font ladder's glyphs)
// replaces this file.
#include <algorithm>
#include <cstdio>
#include <string>

#include "core/core.h"
#include "core/personality.h"
#include "core/print.h"
#include "dumps.h"
#include "pc/cp437.h"
#include "pc/font.h"
#include "host/printer.h"
#include "winstate.h"

uint8_t backdisplay[backrows * backcols];
uint16_t backcolor[backrows * backcols];
int16_t imincol = 1, iminrow = 1, imaxcol = 80, imaxrow = 25;
int16_t backflag = 0;
uint32_t forergb = 0x01000007, backrgb = 0x01000000;
int16_t pendingscroll = 0;
int16_t screenmode = 0;
int16_t menuoffsety = 0;

static const uint8_t colourindex[16] = {0, 4, 2, 6, 1, 5, 3, 7, 12, 16, 14, 18, 13, 17, 15, 19};

static uint16_t colourword()
{
    return static_cast<uint16_t>((backrgb & 0xFF) << 8 | (forergb & 0xFF));
}

static bool incell(int r, int c)
{
    return r >= 1 && r <= 25 && c >= 1 && c <= 80;
}

void redraw(int firstrow, int lastrow, int firstcol, int lastcol)
{
    const int cw = charxsize, ch = charysize;
    for (int r = std::max(firstrow, 1); r <= std::min(lastrow, 25); ++r) {
        for (int c = std::max(firstcol, 1); c <= std::min(lastcol, 80); ++c) {
            const uint8_t chr = backdisplay[c + backcols * r];
            const uint16_t col = backcolor[c + backcols * r];
            const uint8_t fg = colourentry(0x01000000u | (col & 0xFF));
            const uint8_t bg = colourentry(0x01000000u | (col >> 8));
            const int x0 = (c - leftcol) * cw, y0 = (r - toprow) * ch;
            for (int y = 0; y < ch; ++y) {
                const uint8_t bits = pcfont8x16[chr][y * 16 / ch];
                for (int x = 0; x < cw; ++x) {
                    const bool on = bits & (0x80 >> (x * 8 / cw));
                    rastpixel(winsurface, x0 + x, y0 + y, on ? fg : bg);
                }
            }
        }
    }
    ++winsurface.generation;
    wininvalidate();
}

static void putcell(int r, int c, uint8_t chr)
{
    if (!incell(r, c)) return;
    backdisplay[c + backcols * r] = chr;
    backcolor[c + backcols * r] = colourword();
    if (r >= toprow && r <= bottomrow && c >= leftcol && c <= rightcol) redraw(r, r, c, c);
}

static void scrollup()
{
    for (int r = std::max<int>(iminrow, 1); r < std::min<int>(imaxrow, 25); ++r)
        for (int c = std::max<int>(imincol, 1); c <= std::min<int>(imaxcol, 80); ++c) {
            backdisplay[c + backcols * r] = backdisplay[c + backcols * (r + 1)];
            backcolor[c + backcols * r] = backcolor[c + backcols * (r + 1)];
        }
    if (imaxrow >= 1 && imaxrow <= 25)
        for (int c = std::max<int>(imincol, 1); c <= std::min<int>(imaxcol, 80); ++c) {
            backdisplay[c + backcols * imaxrow] = ' ';
            backcolor[c + backcols * imaxrow] = colourword();
        }
    redraw(iminrow, imaxrow, imincol, imaxcol);
}

void docrlf(int)
{
    if (pendingscroll == 2) {
        pendingscroll = 0;
        return;
    }
    if (cprinterflag) {
        pprint(13);
        pprint(10);
        pcurrentcol = 1;
        return;
    }
    currentcol = imincol;
    if (++currentrow > imaxrow) {
        scrollup();
        currentrow = imaxrow;
    }
    caretmove();
}

int cprint2(int, int ch, int pending)
{
    ch &= 0xFF;
    pendingscroll = static_cast<int16_t>(pending);
    if (pendingscroll == 2 && (ch == 13 || ch == 10)) {
        pendingscroll = 0;
        return 0;
    }
    if (currentrow > imaxrow) {
        pendingscroll = 0;
        docrlf(0);
    }
    if (ch == 13 || ch == 10) {
        docrlf(0);
        return pendingscroll;
    }
    if (ch == 7) return pendingscroll;
    putcell(currentrow, currentcol, static_cast<uint8_t>(ch == 28 ? ' ' : ch));
    pendingscroll = 0;
    if (++currentcol > imaxcol) {
        currentcol = 1;
        ++currentrow;
        pendingscroll = 2;
    }
    caretmove();
    return pendingscroll;
}

void printstring(const uint8_t* text, int32_t len)
{
    if (cprinterflag) {
        for (int32_t i = 0; i < len; ++i) {
            pprint(text[i]);
            ++pcurrentcol;
        }
        return;
    }
    for (int32_t i = 0; i < len; ++i) pendingscroll = static_cast<int16_t>(cprint2(0, text[i], pendingscroll));
}

int32_t csrlin2()
{
    return static_cast<int32_t>(static_cast<uint32_t>(currentrow - 1) << 16 |
                                static_cast<uint16_t>(currentcol - 1));
}

void rtlocate(int row, int col, int cursor)
{
    if (row != 32001) currentrow = static_cast<int16_t>(row);
    if (col != 32001) currentcol = static_cast<int16_t>(col);
    if (cursor != 32001) setcursor(cursor);
    pendingscroll = 0;
    caretmove();
}

static void bitcls()
{
    for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c) {
            backdisplay[c + backcols * r] = ' ';
            backcolor[c + backcols * r] = colourword();
        }
}

void proccls()
{
    bitcls();
    redraw(toprow, bottomrow, leftcol, rightcol);
    currentrow = currentcol = 1;
    caretmove();
}

void procbeep() {}

void rtcolor(int code, double fgvalue, int bg)
{
    int fg = static_cast<int>(fgvalue);
    while (bg >= 8) bg -= 8;
    while (fg >= 32) fg -= 32;
    if (fg >= 16) fg -= 16;
    forergb = 0x01000000u | (fg >= 0 && fg < 16 ? colourindex[fg] : 0);
    if (code != 22) backrgb = 0x01000000u | (bg >= 0 && bg < 16 ? colourindex[bg] : 0);
}

void rtscrollarea(int left, int top, int right, int bottom)
{
    imincol = static_cast<int16_t>(std::clamp(left, 1, 80));
    iminrow = static_cast<int16_t>(std::clamp(top, 1, 25));
    imaxcol = static_cast<int16_t>(std::clamp(right, 1, 80));
    imaxrow = static_cast<int16_t>(std::clamp(bottom, 1, 25));
}

int pprint(uint8_t ch)
{
    printerbyte(ch);
    return 0;
}

int pflush()
{
    printerflush();
    return 0;
}

void setcursor(int visible)
{
    iwantcaretyesno = visible != 0;
    icaretonoff = visible != 0 && focus;
    wininvalidate();
}

void caretmove()
{
    wincaret = {(currentcol - leftcol) * charxsize, (currentrow - toprow) * charysize, charxsize,
                charysize};
    wininvalidate();
}

static void writelines(const std::string& path, bool attributes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    for (int r = 1; r <= 25; ++r) {
        std::string line;
        for (int c = 1; c <= 80; ++c) {
            if (attributes) {
                char hex[8];
                const uint16_t w = backcolor[c + backcols * r];
                std::snprintf(hex, sizeof hex, "%02X%02X", w >> 8, w & 0xFF);
                line += hex;
            } else {
                appendpcutf8(line, backdisplay[c + backcols * r]);
            }
        }
        while (!attributes && !line.empty() && line.back() == ' ') line.pop_back();
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), f);
    }
    std::fclose(f);
}

void writedumpscreen(const std::string& path)
{
    writelines(path, false);
}

void writedumpattributes(const std::string& path)
{
    writelines(path, true);
}

int newlinecolumn()
{
    return imincol;
}
