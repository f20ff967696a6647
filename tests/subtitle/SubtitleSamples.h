#pragma once
// Subtitle files in the character sets users meet, made at test time from UTF-8 text: the
// set each is written in and the table row that reads it.
#include <iconv.h>

#include <string>
#include <vector>

// text in UTF-8 converted to the named set ("" when iconv cannot).
inline std::string EncodeText(const std::string& utf8, const char* set) {
    iconv_t cd = iconv_open(set, "UTF-8");
    if (cd == iconv_t(-1))
        return "";
    std::string out(utf8.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* o = out.data();
    size_t outLeft = out.size();
    const size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    if (r == size_t(-1))
        return "";
    out.resize(out.size() - outLeft);
    return out;
}

struct SubtitleSample {
    const char* name;  // also the file's stem in tests that write them
    const char* set;   // iconv's name of the set the file is written in
    const char* bom;   // bytes before the text
    int row;           // the row of the character-set table that reads it
    std::string utf8;  // the text
    std::string Bytes() const { return bom + EncodeText(utf8, set); }
};

inline std::string SampleSrt(const char* a, const char* b, const char* c, const char* d) {
    return std::string("1\n00:00:00,000 --> 00:00:02,000\n") + a + "\n" + b +
           "\n\n2\n00:00:02,000 --> 00:00:04,000\n" + c + "\n" + d + "\n\n";
}

inline const std::vector<SubtitleSample>& SubtitleSamples() {
    static const std::string russian = SampleSrt(
        "Где ты был всю ночь? Мы тебя искали повсюду.", "Я не мог позвонить, телефон разрядился.",
        "Это не оправдание, и ты это знаешь.", "Хорошо, в следующий раз я обязательно напишу.");
    static const std::string french =
        SampleSrt("Où étais-tu hier soir ? Ça m’inquiète…", "« Je suis désolé », répondit-il.",
                  "Le café coûte 3 € à la gare, c’est très cher.",
                  "Noël approche, n’oublie pas les cadeaux – vraiment.");
    static const std::string japanese =
        SampleSrt("どこに行っていたの？ずっと探していたんだよ。",
                  "電話の電池が切れてしまって、連絡できなかった。", "それは言い訳にならないわ。",
                  "次は必ず連絡すると約束する。");
    static const std::string chinese =
        SampleSrt("你昨天晚上去哪里了？我们到处找你。", "我的手机没电了，没办法给你打电话。",
                  "这不是理由，你自己也知道。", "好吧，下次我一定会先告诉你。");
    static const std::vector<SubtitleSample> samples = {
        {"cp1251", "CP1251", "", 8, russian},
        {"koi8r", "KOI8-R", "", 16, russian},
        {"cp1252", "CP1252", "", 0, french},
        {"shiftjis", "SHIFT_JIS", "", 6, japanese},
        {"gb18030", "GB18030", "", 20, chinese},
        {"utf8", "UTF-8", "", 13, russian},
        {"utf8bom", "UTF-8", "\xEF\xBB\xBF", 13, chinese},
        {"utf16le", "UTF-16LE", "\xFF\xFE", 14, russian},
        {"utf16be", "UTF-16BE", "\xFE\xFF", 15, japanese},
    };
    return samples;
}
