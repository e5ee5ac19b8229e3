// The readings of characters common in names that ICU's Han-Latin and Han-Latin/Names give
// only one of. Each character is listed with every reading it has in a standard dictionary
// (ICU's own readings are added to these, so a reading listed twice does no harm). Written
// without tones, ü as v. A character whose readings differ only in tone is not listed.

#include "search/PinyinReadings.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace search {

namespace {

// Supplies extra pinyin for a fixed set of characters, looked up by code point. The rows are
// written grouped by theme, so the first lookup copies them into an array sorted by character, and
// that lookup and later ones binary search the copy. PinyinReader's read() calls in here after
// both ICU transliterators, splits the returned text at spaces and appends the readings it does
// not hold yet. With xing already there, "xing hang heng" adds only hang and heng. Nothing changes
// after the sort, so the warm-up thread and searching threads can look up at the same time without
// a lock.
struct ExtraReading {
    char32_t character;
    // Must be plain lower-case ASCII: unlike ICU's output, this text does not pass through
    // plainLetters, and a capital would never equal the folded letters of a query. A reading
    // written with v needs no u twin, since read() adds it: "shuai lv" yields shuai, lv and lu.
    // PinyinIndex drops a reading longer than eight letters.
    const char* readings; // separated by one space
};

// Rows may stand in any order, but a character must have one row only: the lookup returns a single
// row, so the readings of a second one would be lost.
constexpr ExtraReading Table[] = {
    // Surnames of the common lists that are read otherwise than the character usually is, and
    // the characters of compound surnames (万俟 moqi, 尉迟 yuchi, 澹台 tantai).
    {U'单', "dan shan chan"},
    {U'曾', "ceng zeng"},
    {U'乐', "le yue yao lao"},
    {U'仇', "chou qiu"},
    {U'区', "qu ou"},
    {U'解', "jie xie"},
    {U'查', "cha zha"},
    {U'朴', "pu piao po"},
    {U'盖', "gai ge"},
    {U'覃', "tan qin"},
    {U'尉', "wei yu"},
    {U'万', "wan mo"},
    {U'俟', "si qi"},
    {U'翟', "zhai di"},
    {U'缪', "miao mou miu"},
    {U'沈', "shen chen"},
    {U'种', "zhong chong"},
    {U'秘', "mi bi"},
    {U'华', "hua"},
    {U'任', "ren"},
    {U'员', "yuan yun"},
    {U'繁', "fan po"},
    {U'过', "guo"},
    {U'纪', "ji"},
    {U'燕', "yan"},
    {U'牟', "mou mu"},
    {U'召', "zhao shao"},
    {U'折', "zhe she"},
    {U'舍', "she"},
    {U'莘', "shen xin"},
    {U'葛', "ge"},
    {U'卜', "bu bo"},
    {U'刀', "dao diao"},
    {U'粘', "nian zhan"},
    {U'隗', "kui wei"},
    {U'阚', "kan han"},
    {U'句', "ju gou"},
    {U'那', "na nuo nei"},
    {U'黑', "hei he"},
    {U'佴', "nai er"},
    {U'能', "neng nai"},
    {U'校', "xiao jiao"},
    {U'柏', "bai bo"},
    {U'薄', "bao bo"},
    {U'蔚', "wei yu"},
    {U'长', "chang zhang"},
    {U'澹', "dan tan"},
    {U'谌', "chen shen"},
    {U'殷', "yin yan"},
    {U'郇', "huan xun"},
    {U'啜', "chuo chuai"},
    {U'褚', "chu zhu"},
    {U'洗', "xi xian"},
    {U'祭', "ji zhai"},
    {U'蕃', "fan bo pi"},
    {U'贲', "ben bi fei"},
    {U'石', "shi dan"},
    {U'叶', "ye xie"},
    {U'参', "can shen cen"},
    {U'车', "che ju"},
    {U'宿', "su xiu"},
    {U'郗', "xi chi"},
    {U'鲜', "xian"},
    {U'盛', "sheng cheng"},
    {U'贾', "jia gu"},
    {U'筠', "yun jun"},
    {U'靓', "jing liang"},
    {U'峙', "zhi shi"},

    // Characters of given names with several readings.
    {U'行', "xing hang heng"},
    {U'重', "zhong chong"},
    {U'和', "he huo hu"},
    {U'朝', "chao zhao"},
    {U'茜', "qian xi"},
    {U'娜', "na nuo"},
    {U'莎', "sha suo"},
    {U'强', "qiang jiang"},
    {U'传', "chuan zhuan"},
    {U'弹', "tan dan"},
    {U'调', "tiao diao"},
    {U'省', "sheng xing"},
    {U'奇', "qi ji"},
    {U'晟', "sheng cheng"},
    {U'景', "jing ying"},
    {U'广', "guang an"},
    {U'仔', "zi zai"},
    {U'伯', "bo bai"},
    {U'便', "bian pian"},
    {U'大', "da dai"},
    {U'藏', "cang zang"},
    {U'降', "jiang xiang"},
    {U'角', "jiao jue"},
    {U'率', "shuai lv"},
    {U'落', "luo la lao"},
    {U'说', "shuo shui yue"},
    {U'着', "zhe zhuo zhao"},
    {U'露', "lu lou"},
    {U'绿', "lv lu"},
    {U'模', "mo mu"},
    {U'屏', "ping bing"},
    {U'色', "se shai"},
    {U'厦', "sha xia"},
    {U'数', "shu shuo"},
    {U'阿', "a e"},
    {U'艾', "ai yi"},
    {U'伽', "jia qie ga"},
    {U'差', "cha chai ci"},
    {U'似', "si shi"},
    {U'期', "qi ji"},
    {U'乘', "cheng sheng"},
    {U'丁', "ding zheng"},
    {U'泷', "long shuang"},
    {U'鹄', "hu gu"},
    {U'觉', "jue jiao"},
    {U'乾', "qian gan"},
    {U'佛', "fo fu"},
    {U'隽', "juan jun"},
    {U'颉', "xie jie"},
    {U'桧', "gui hui"},
    {U'番', "fan pan"},
    {U'拓', "tuo ta"},
    {U'宛', "wan yuan"},
    {U'亲', "qin qing"},
    {U'属', "shu zhu"},
    {U'家', "jia jie gu"},
    {U'将', "jiang qiang"},
    {U'劲', "jin jing"},
    {U'夹', "jia ga"},
    {U'栖', "qi xi"},
    {U'什', "shen shi"},
    {U'吁', "xu yu"},
    {U'琢', "zhuo zuo"},
    {U'峤', "qiao jiao"},
    {U'会', "hui kuai"},
    {U'系', "xi ji"},
    {U'给', "gei ji"},
    {U'还', "hai huan"},
    {U'了', "le liao"},
    {U'得', "de dei"},
    {U'的', "de di"},
    {U'地', "di de"},
    {U'都', "du dou"},
    {U'度', "du duo"},
    {U'弄', "nong long"},
    {U'血', "xue xie"},
    {U'壳', "ke qiao"},
    {U'尾', "wei yi"},
    {U'没', "mei mo"},
    {U'蔓', "man wan"},
    {U'荨', "qian xun"},
    {U'轧', "ya zha ga"},
    {U'龟', "gui jun qiu"},
    {U'卡', "ka qia"},
    {U'熟', "shu shou"},
    {U'暴', "bao pu"},
    {U'提', "ti di"},
    {U'亟', "ji qi"},
    {U'恶', "e wu"},
    {U'塞', "sai se"},
    {U'圈', "quan juan"},
    {U'汤', "tang shang"},
    {U'削', "xiao xue"},
    {U'咽', "yan ye"},
    {U'扎', "zha za"},
    {U'识', "shi zhi"},
    {U'泊', "bo po"},
    {U'堡', "bao bu pu"},
    {U'剥', "bo bao"},
    {U'膀', "bang pang"},
    {U'蚌', "bang beng"},
    {U'埋', "mai man"},
    {U'否', "fou pi"},
    {U'畜', "chu xu"},
    {U'抹', "mo ma"},
    {U'俩', "lia liang"},
    {U'沓', "ta da"},
    {U'吓', "xia he"},
    {U'嚼', "jiao jue"},
    {U'铅', "qian yan"},
    {U'呵', "he a"},
    {U'禅', "chan shan"},
    {U'菀', "wan yu"},
    {U'纶', "lun guan"},
    {U'玟', "min wen"},
    {U'枞', "cong zong"},
    {U'瑱', "tian zhen"},
    {U'於', "yu wu"},
    {U'芥', "jie gai"},
    {U'莞', "guan wan"},
};

using SortedTable = std::array<ExtraReading, std::size(Table)>;

// The array takes its length from Table, so a new row needs no other change here.
const SortedTable& sortedTable()
{
    // Initialization of a local static runs once even when several threads arrive together; the
    // others wait until the sorted copy is complete.
    static const SortedTable sorted = [] {
        SortedTable entries;
        std::copy(std::begin(Table), std::end(Table), entries.begin());
        // Orders by code point, the same order the binary search in extraReadings relies on; the
        // two comparisons must change together.
        std::sort(entries.begin(), entries.end(),
                  [](const ExtraReading& a, const ExtraReading& b) { return a.character < b.character; });
        return entries;
    }();
    return sorted;
}

} // namespace

// The view points at a string literal, so it stays valid for the whole run and the caller frees
// nothing.
std::string_view extraReadings(char32_t character)
{
    const SortedTable& entries = sortedTable();
    // Finds the first entry whose character is not below the one asked for, in about eight
    // comparisons.
    const auto found =
        std::lower_bound(entries.begin(), entries.end(), character,
                         [](const ExtraReading& entry, char32_t c) { return entry.character < c; });
    // The entry found may belong to a higher character: 七 (U+4E03) has no row and lands on 万
    // (U+4E07), whose "wan mo" would be wrong for it. A character above the last entry gives
    // end(), which has to be tested before it is dereferenced.
    if (found == entries.end() || found->character != character)
        return {};
    return found->readings;
}

} // namespace search
