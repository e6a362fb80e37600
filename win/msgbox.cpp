// Message boxes: a QMessageBox owned by the main window (or none), also
// written to standard error. A box is answered by the key script ({Enter},
// {Esc}, {Space} or {Click "OK"}), by the user, or at once when no answer
// can come. The run-time and loader error reports are such boxes.
#include "msgbox.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/core.h"
#include "core/failtext.h"
#include "core/personality.h"
#include "dumps.h"
#include "host.h"
#include "window.h"
#include "winstate.h"

namespace {
struct openbox {
    bool open = false;
    std::string caption, text;
    bool owned = false;
};
openbox shown;

// Writes the program's Windows-1252 bytes as UTF-8.
std::string utf8(std::string_view bytes)
{
    return wintext(bytes).toStdString();
}

// A label of the script is compared without "&", trailing
// blanks and case.
std::string labelkey(std::string_view t)
{
    std::string k;
    for (char c : t) {
        if (c != '&') k += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    while (!k.empty() && k.back() == ' ') k.pop_back();
    return k;
}

// {Click "LABEL"} naming the box's only button.
bool clicksok(const winitem& it)
{
    const std::string& t = it.text;
    size_t q1 = t.find('"'), q2 = t.rfind('"');
    if (t.compare(0, 5, "Click") != 0 && t.compare(0, 5, "click") != 0 &&
        t.compare(0, 5, "CLICK") != 0)
        return false;
    if (q1 == std::string::npos || q2 <= q1) return false;
    return labelkey(std::string_view(t).substr(q1 + 1, q2 - q1 - 1)) == "ok";
}

// Waits until the box is answered. Keys of the script other than the
// answering ones are taken by the box; other items find nothing.
void answerloop(QMessageBox& box)
{
    for (;;) {
        wincheckexits();
        if (!box.isVisible()) return;
        if (const winitem* it = winscripthead()) {
            const winitem item = *it;
            winscriptpop();
            if (item.kind == WI_KEY && item.nbytes == 1 &&
                (item.bytes[0] == 13 || item.bytes[0] == 27 || item.bytes[0] == 32))
                return;
            if (item.kind == WI_CONTROL && clicksok(item)) return;
            if (item.kind == WI_BREAK) {
                winendrun(130);
            }
            if (item.kind != WI_KEY && item.kind != WI_NOTHING)
                winitemwarning(item, "finds nothing in the open message box");
            continue;
        }
        if (winscriptleft()) {
            winpump(10);  // a pause of the script
            continue;
        }
        // Once the script has run out, and headless without one, the box is
        // answered at once; a shown window without a script waits for the user.
        if (winheadless || winscriptdone()) return;
        winpump(100);
    }
}

// explain: lines that follow the box's own line on standard error.
void showbox(std::string_view caption, std::string_view text, bool owned, bool ending,
             const std::string& explain = {})
{
    std::fprintf(stderr, "wkkl150: message box \"%s\": %s\n%s", utf8(caption).c_str(),
                 utf8(text).c_str(), explain.c_str());
    std::fflush(stderr);
    QWidget* owner = owned ? static_cast<QWidget*>(winmainwindow()) : nullptr;
    QMessageBox box(owner);
    box.setWindowTitle(wintext(caption));
    box.setText(wintext(text));
    box.setStandardButtons(QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.show();
    QApplication::processEvents();
    shown = {true, std::string(caption), std::string(text), owned && owner};
    if (ending) writewindowsdumpnow();
    answerloop(box);
    box.hide();
    shown = {};
    QApplication::processEvents();
}

}  // namespace

void winmessagebox(std::string_view caption, std::string_view text, bool owned)
{
    showbox(caption, text, owned, false);
}

bool winopenbox(std::string* caption, std::string* text, bool* owned)
{
    if (!shown.open) return false;
    *caption = shown.caption;
    *text = shown.text;
    *owned = shown.owned;
    return true;
}

// Under Windows the error box takes the place of the wait for a key.
int rtwait()
{
    return 0;
}

// A run-time error that ends the program: a box owned by the main window,
// "Runtime Error n at p".
void rterrorreport(int n, int32_t pos, std::string_view explanation)
{
    const std::string text = "Runtime Error " + std::to_string(n) + " at " + std::to_string(pos);
    showbox("Runtime Error", text, true, true, "wkkl150: " + std::string(explanation) + "\n");
}

// A loader failure: "Initialization Error", "Runtime Error # n",
// without an owner (the window does not exist yet at a fresh load).
void loaderrorreport(int n, std::string_view)
{
    const std::string text = "Runtime Error # " + std::to_string(n);
    showbox("Initialization Error", text, false, true,
            "wkkl150: " + failuretext(lastfailure) + "\n");
}
