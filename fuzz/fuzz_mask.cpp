// The time field's mask parser and editing model: any mask and data, then a run of keys taken
// from the input; the field keeps one character per position and its positions in range.
#include "FuzzCommon.h"
#include "ui/controls/MaskModel.h"

using controls::MaskModel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Input: mask '\0' data '\0' keys
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Without a zero byte, m is npos: the whole input becomes the mask, and the data and keys stay
    // empty.
    const size_t m = text.find('\0');
    const std::string mask = text.substr(0, m);
    std::string rest = m == std::string::npos ? std::string() : text.substr(m + 1);
    const size_t d = rest.find('\0');
    const std::string fieldData = rest.substr(0, d);
    const std::string keys = d == std::string::npos ? std::string() : rest.substr(d + 1);

    std::vector<MaskModel::Position> positions;
    // The parser is called only on a mask that passed the bracket check. Its result is dropped, so
    // this call can fail the run only by crashing.
    if (MaskModel::CheckBrackets(mask))
        (void)MaskModel::ParseMask(mask, positions);

    MaskModel model;
    if (model.Init(mask, fieldData) != MaskModel::InitResult::Ok) {
        // A refused mask must leave no positions and no text behind.
        FUZZ_CHECK(model.Count() == 0 && model.Text().empty());
        return 0;
    }
    FUZZ_CHECK(model.Count() <= MaskModel::kMaxPositions);
    // Keys come in pairs, an operation byte and its argument; an odd last byte is ignored.
    for (size_t i = 0; i + 1 < keys.size(); i += 2) {
        const char arg = keys[i + 1];
        // The cast keeps bytes above 127 from giving a negative remainder, which would match no
        // numbered case.
        switch (static_cast<unsigned char>(keys[i]) % 11) {
            case 0:
                model.TypeChar(arg);
                break;
            case 1:
                model.Backspace();
                break;
            case 2:
                model.Delete();
                break;
            case 3:
                model.LeftArrow();
                break;
            case 4:
                model.RightArrow();
                break;
            case 5:
                model.Home(arg & 1);
                break;
            case 6:
                model.End(arg & 1);
                break;
            case 7:
                model.SelectAll();
                break;
            case 8: {
                // Both ends run from -1 to Count(), so they also fall just outside the characters.
                // With 3 positions n is 5, and an argument of 9 gives a = 3 and b = 0, hence
                // MouseSelect(0, 3, 0).
                const int n = model.Count() + 2;
                const int a = static_cast<unsigned char>(arg) % n - 1;
                const int b = static_cast<unsigned char>(arg >> 3) % n - 1;
                model.MouseSelect(std::min(a, b), std::max(a, b), b);
                break;
            }
            case 9:
                // Takes up to four bytes from the argument on; the later ones are read again as
                // the next pairs.
                model.SetData(keys.substr(i + 1, 4));
                break;
            default:
                (void)model.GetData();
                break;
        }
        FUZZ_CHECK(static_cast<int>(model.Text().size()) == model.Count());
        FUZZ_CHECK(model.Insertion() >= 0 && model.Insertion() <= model.Count());
        FUZZ_CHECK(model.SelectionStart() >= 0 && model.SelectionEnd() <= model.Count());
        for (int p = 0; p < model.Count(); ++p) {
            const MaskModel::Position& pos = model.Positions()[p];
            const char c = model.Text()[p];
            // A fixed position must still show its mask character, whatever was typed, deleted or
            // set.
            FUZZ_CHECK(pos.fixed ? c == pos.ch : (c == MaskModel::kPrompt || pos.Accepts(c)));
        }
    }
    return 0;
}
