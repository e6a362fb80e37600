// The serial settings text: fields by position, blanks, empty fields, and
// the characters that decide parity, stop bits, DTR and RTS.
#include <gtest/gtest.h>

#include <string>

#include "core/comsettings.h"

namespace {

struct comsettings {
    uint32_t speed = comdefaultspeed;
    int16_t parity = comdefaultparity, data = comdefaultdata, stop = comdefaultstop,
            dtr = comdefaultdtr, rts = comdefaultrts;
    bool operator==(const comsettings&) const = default;
};

std::ostream& operator<<(std::ostream& o, const comsettings& s)
{
    auto ch = [](int16_t c) { return std::string(1, static_cast<char>(c)); };
    return o << s.speed << "," << ch(s.parity) << "," << ch(s.data) << ",stop " << ch(s.stop)
             << ",dtr " << ch(s.dtr) << ",rts " << ch(s.rts);
}

comsettings parse(const std::string& text, comsettings s = {})
{
    getcomdata(static_cast<int32_t>(text.size()), reinterpret_cast<const uint8_t*>(text.data()),
               s.speed, s.parity, s.data, s.stop, s.dtr, s.rts);
    return s;
}

comsettings make(uint32_t speed, char parity, char data, char stop, char dtr, char rts)
{
    return {speed, parity, data, stop, dtr, rts};
}

struct settingscase {
    const char* text;
    comsettings want;
};

TEST(ComSettings, FieldsAsTheRuntimeReadsThem)
{
    const settingscase cases[] = {
        // no settings: the defaults of OPEN
        {"", make(2400, 'E', '7', '0', '1', '1')},
        {"   ", make(2400, 'E', '7', '0', '1', '1')},
        // four fields; DTR and RTS keep their defaults
        {"1200,N,8,1", make(1200, 'N', '8', '0', '1', '1')},
        // an empty first field keeps the speed
        {",O", make(2400, 'O', '7', '0', '1', '1')},
        // the parity letter as written: lower case later means mark parity
        {"1200,e", make(1200, 'e', '7', '0', '1', '1')},
        {"1200,Space", make(1200, 'S', '7', '0', '1', '1')},
        // stop bits: first character minus one, a point in second place gives two
        {",,,2", make(2400, 'E', '7', '1', '1', '1')},
        {",,,1.5", make(2400, 'E', '7', '1', '1', '1')},
        {",,,1", make(2400, 'E', '7', '0', '1', '1')},
        // DTR and RTS: the second character decides
        {",,,,1,1", make(2400, 'E', '7', '0', '0', '0')},
        {",,,,D1,R1", make(2400, 'E', '7', '0', '1', '1')},
        {",,,,D0,11", make(2400, 'E', '7', '0', '0', '1')},
        {",,,,DTR,RTS", make(2400, 'E', '7', '0', '0', '0')},
        // blanks anywhere are dropped, also inside a field
        {"  9 600 , n ,  8 , 2 , D 1 ,R 0", make(9600, 'n', '8', '1', '1', '0')},
        // fields of blanks only are empty
        {"  ,   , 5", make(2400, 'E', '5', '0', '1', '1')},
        // fields after the sixth are ignored
        {"300,O,7,2,D1,R1,X,9600", make(300, 'O', '7', '1', '1', '1')},
        // the speed as atol reads it
        {"96OO", make(96, 'E', '7', '0', '1', '1')},
        {"baud", make(0, 'E', '7', '0', '1', '1')},
        {"+19200", make(19200, 'E', '7', '0', '1', '1')},
        {"-1", make(4294967295u, 'E', '7', '0', '1', '1')},
        // a trailing comma opens an empty field
        {"4800,", make(4800, 'E', '7', '0', '1', '1')},
    };
    for (const settingscase& c : cases) EXPECT_EQ(parse(c.text), c.want) << '"' << c.text << '"';
}

TEST(ComSettings, EmptyFieldsKeepWhatThePortHad)
{
    comsettings now = make(9600, 'N', '8', '1', '0', '1');
    EXPECT_EQ(parse(",,,,,", now), now);
    EXPECT_EQ(parse(",O,,,D1", now), make(9600, 'O', '8', '1', '1', '1'));
    EXPECT_EQ(parse("19200", now), make(19200, 'N', '8', '1', '0', '1'));
}

TEST(ComSettings, OnlyTheGivenLengthIsRead)
{
    comsettings s;
    const char text[] = "1200,N,8";
    getcomdata(6, reinterpret_cast<const uint8_t*>(text), s.speed, s.parity, s.data, s.stop, s.dtr,
               s.rts);
    EXPECT_EQ(s, make(1200, 'N', '7', '0', '1', '1'));
    // A zero byte ends the contents of its field, not the text.
    std::string z(
        "12\0"
        "00,O,6",
        9);
    EXPECT_EQ(parse(z), make(12, 'O', '6', '0', '1', '1'));
}

TEST(ComSettings, LongFieldsAreCutAndTheNextFieldStillCounts)
{
    std::string longparity = "1200,N" + std::string(500, 'x') + ",8,2";
    EXPECT_EQ(parse(longparity), make(1200, 'N', '8', '1', '1', '1'));
    std::string longdtr = ",,,,X" + std::string(300, '1') + ",R1";
    EXPECT_EQ(parse(longdtr, make(2400, 'E', '7', '0', '0', '0')),
              make(2400, 'E', '7', '0', '1', '1'));
}

}  // namespace
