#pragma once
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel {

class MatchBudget;

class CompiledRules;

// One store's profile: seventeen texts and the check-list flag.
struct StoreRecord {
    std::string StoreUrl;
    std::string CompanyName;
    std::string StoreName;
    std::string StoreNameKana;
    std::string StoreIntroduction;
    std::string ZipCode;
    std::string Address;
    std::string PhoneNumber;
    std::string FaxNumber;
    std::string SalePerson;
    std::string InquiryWindow;
    std::string InquiryZipCode;
    std::string InquiryAddress;
    std::string InquiryPhoneNumber;
    std::string InquiryFaxNumber;
    std::string InquiryEmailAddress;
    std::string BusinessDay;
    bool CheckList = false;
    bool Gone = false; // the page says the store left the mall (a rules file's "gone" rule)

    // Fills the sixteen fields CompanyName..BusinessDay from the raw bytes of
    // a downloaded profile page (EUC-JP). StoreUrl and CheckList stay as they
    // are. Throws Error (Decoding) when the page cannot be decoded, and then
    // changes nothing.
    void ReadPage(std::string_view responseContent);
    // The same with the rules given instead of the built-in ones; contentType
    // is the answer's Content-Type, for rules that read its charset; budget gives the
    // allowance and stop: each field's matches within one allowance, the page's all
    // together within MatchBudget::PageAllowances of it (the default allowance when none is given).
    // Gives the names of the fields whose pattern hit a bound: they are empty.
    std::vector<std::string> ReadPage(std::string_view responseContent, const CompiledRules& rules,
                                      std::string_view contentType = {}, const MatchBudget* budget = nullptr);

    // Group 1 of the first match of the pattern in the text, or "".
    static std::string GetText(std::string_view input, std::string_view pattern);
};

// The seventeen texts of a profile in record order, each with the STORES
// column that keeps it and the title the grid and the CSV give it: one table
// for the statements, the grid, the export and the command line.
struct StoreField {
    const char* Name;   // the record field, also the command line's JSON key
    const char* Column; // the STORES column
    std::string StoreRecord::*Member;
    const char* Title; // UTF-8
};
inline constexpr std::array<StoreField, 17> StoreFields{{
    {"StoreUrl", "STORE_URL", &StoreRecord::StoreUrl, "ストアURL"},
    {"CompanyName", "COMPANY_NAME", &StoreRecord::CompanyName, "会社名"},
    {"StoreName", "STORE_NAME", &StoreRecord::StoreName, "ストア名"},
    {"StoreNameKana", "STORE_NAME_KANA", &StoreRecord::StoreNameKana, "ストア名（カタカナ）"},
    {"StoreIntroduction", "STORE_INTRODUCTION", &StoreRecord::StoreIntroduction, "ストア紹介"},
    {"ZipCode", "ZIP_CODE", &StoreRecord::ZipCode, "郵便番号"},
    {"Address", "ADDRESS", &StoreRecord::Address, "住所"},
    {"PhoneNumber", "PHONE_NUMBER", &StoreRecord::PhoneNumber, "電話番号"},
    {"FaxNumber", "FAX_NUMBER", &StoreRecord::FaxNumber, "ファックス番号"},
    {"SalePerson", "SALE_PERSON", &StoreRecord::SalePerson, "販売責任者"},
    {"InquiryWindow", "INQUIRY_WINDOW", &StoreRecord::InquiryWindow, "お問い合わせ窓口"},
    {"InquiryZipCode", "INQUIRY_ZIP_CODE", &StoreRecord::InquiryZipCode, "お問い合わせ郵便番号"},
    {"InquiryAddress", "INQUIRY_ADDRESS", &StoreRecord::InquiryAddress, "お問い合わせ住所"},
    {"InquiryPhoneNumber", "INQUIRY_PHONE_NUMBER", &StoreRecord::InquiryPhoneNumber, "お問い合わせ電話番号"},
    {"InquiryFaxNumber", "INQUIRY_FAX_NUMBER", &StoreRecord::InquiryFaxNumber, "お問い合わせファックス番号"},
    {"InquiryEmailAddress", "INQUIRY_EMAIL_ADDRESS", &StoreRecord::InquiryEmailAddress, "お問い合わせメールアドレス"},
    {"BusinessDay", "BUSINESS_DAY", &StoreRecord::BusinessDay, "ストア営業日/時間"},
}};

// The sixteen fields a profile page yields (all but StoreUrl), in record order:
// the rules' field i is StorePageFields[i].
inline constexpr std::span<const StoreField, 16> StorePageFields{StoreFields.data() + 1, 16};

// The title of the check-list column in the grid and the CSV.
inline constexpr const char* CheckListTitle = "チェックリスト";

// The store id: the first path segment after "http://<store host>/" in
// StoreUrl when a "/" follows it; "" otherwise.
std::string StoreIdFromUrl(const StoreRecord& page);
std::string StoreIdFromUrl(const StoreRecord& page, const CompiledRules& rules);

// None of the sixteen fields CompanyName..BusinessDay holds anything: a
// profile page that yielded nothing.
bool YieldedNoField(const StoreRecord& page);

} // namespace kestrel
