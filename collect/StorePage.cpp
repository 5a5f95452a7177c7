/*
 * Fills a store's profile from a downloaded page. ParsePage decodes the bytes once, then looks up
 * each table row by its Japanese label with a shared set of compiled patterns. A row that is
 * missing or laid out differently gives an empty field and does not disturb the others.
 */
#include "collect/StorePage.h"

#include "collect/Decode.h"
#include "collect/Pattern.h"

namespace kestrel {
namespace {

// One compiled pattern per row label; the inquiry desk's postal code and
// address are read with the very patterns of the store's own.
struct StorePatterns {
    // The group needs at least one character and stops at the first tag, so an empty cell, or one
    // with markup such as a br inside, does not match and the field becomes "".
    TPattern companyName{"<tr><th>会社名（商号）</th><td>([^<]+)</td>"};
    // Unlike the other rows, this one must directly follow the end of another row.
    TPattern storeName{"</tr><tr><th>ストア名</th><td>([^<]+)</td></tr>"};
    TPattern storeNameKana{"<tr><th>ストア名（カタカナ）</th><td>([^<]+)</td></tr>"};
    TPattern storeIntroduction{"<tr><th>ストア紹介</th><td>([^<]+)</td></tr>"};
    TPattern zipCode{"<tr><th>郵便番号</th><td>([^<]+)</td></tr>"};
    TPattern address{"<tr><th>住所</th><td>([^<]+)</td></tr>"};
    TPattern phoneNumber{"<tr><th>電話番号</th><td>([^<]+)</td></tr>"};
    TPattern faxNumber{"<tr><th>ファックス番号</th><td>([^<]+)</td></tr>"};
    TPattern salePerson{"<tr><th>販売責任者</th><td>([^<]+)</td></tr>"};
    TPattern inquiryWindow{"<tr><th>お問い合わせ窓口</th><td>([^<]+)</td></tr>"};
    TPattern inquiryPhoneNumber{"<tr><th>お問い合わせ電話番号</th><td>([^<]+)</td></tr>"};
    TPattern inquiryFaxNumber{"<tr><th>お問い合わせファックス番号</th><td>([^<]+)</td></tr>"};
    TPattern inquiryEmailAddress{"<tr><th>お問い合わせメールアドレス</th><td>([^<]+)</td></tr>"};
    TPattern businessDay{"<tr><th>ストア営業日/時間</th><td>([^<]+)</td></tr>"};
};

const StorePatterns& storePatterns()
{
    // Compiled on the first call and kept for the later ones; initialisation of a local static is
    // thread-safe, and so is matching with a TPattern.
    static const StorePatterns patterns;
    return patterns;
}

} // namespace

void TStorePage::ParsePage(std::string_view responseContent)
{
    // Decoded before any field is assigned, so an exception leaves the record as it was. The
    // patterns' labels can match only the converted text, not the EUC-JP bytes.
    const std::string text = DecodeHtml(responseContent, CodePageEucJp);
    const StorePatterns& p = storePatterns();

    // Each field is searched over the whole page on its own.
    CompanyName = p.companyName.FirstGroup(text);
    StoreName = p.storeName.FirstGroup(text);
    StoreNameKana = p.storeNameKana.FirstGroup(text);
    StoreIntroduction = p.storeIntroduction.FirstGroup(text);
    ZipCode = p.zipCode.FirstGroup(text);
    Address = p.address.FirstGroup(text);
    PhoneNumber = p.phoneNumber.FirstGroup(text);
    FaxNumber = p.faxNumber.FirstGroup(text);
    SalePerson = p.salePerson.FirstGroup(text);
    InquiryWindow = p.inquiryWindow.FirstGroup(text);
    InquiryZipCode = p.zipCode.FirstGroup(text);
    InquiryAddress = p.address.FirstGroup(text);
    InquiryPhoneNumber = p.inquiryPhoneNumber.FirstGroup(text);
    InquiryFaxNumber = p.inquiryFaxNumber.FirstGroup(text);
    InquiryEmailAddress = p.inquiryEmailAddress.FirstGroup(text);
    BusinessDay = p.businessDay.FirstGroup(text);
}

std::string TStorePage::GetText(std::string_view input, std::string_view pattern)
{
    // Compiles the pattern anew on each call, which is costly in a loop; ParsePage uses the shared
    // set instead.
    return TPattern(pattern).FirstGroup(input);
}

} // namespace kestrel
