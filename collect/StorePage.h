#pragma once
#include <array>
#include <string>
#include <string_view>

namespace kestrel {

class TCompiledRules;

// One store's profile: seventeen texts and the check-list flag.
struct TStorePage {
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

    // Fills the sixteen fields CompanyName..BusinessDay from the raw bytes of
    // a downloaded profile page (EUC-JP). StoreUrl and CheckList stay as they
    // are. Throws EConvertError when the page cannot be decoded, and then
    // changes nothing.
    void ParsePage(std::string_view responseContent);
    // The same with the rules given instead of the built-in ones.
    void ParsePage(std::string_view responseContent, const TCompiledRules& rules);

    // Group 1 of the first match of the pattern in the text, or "".
    static std::string GetText(std::string_view input, std::string_view pattern);
};

// The seventeen texts of a profile in record order, each with the STORES
// column that keeps it: one table for the statements, the export and the
// command line.
struct TStoreField {
    const char* Name;   // the record field
    const char* Column; // the STORES column
    std::string TStorePage::*Member;
};
inline constexpr std::array<TStoreField, 17> StoreFields{{
    {"StoreUrl", "STORE_URL", &TStorePage::StoreUrl},
    {"CompanyName", "COMPANY_NAME", &TStorePage::CompanyName},
    {"StoreName", "STORE_NAME", &TStorePage::StoreName},
    {"StoreNameKana", "STORE_NAME_KANA", &TStorePage::StoreNameKana},
    {"StoreIntroduction", "STORE_INTRODUCTION", &TStorePage::StoreIntroduction},
    {"ZipCode", "ZIP_CODE", &TStorePage::ZipCode},
    {"Address", "ADDRESS", &TStorePage::Address},
    {"PhoneNumber", "PHONE_NUMBER", &TStorePage::PhoneNumber},
    {"FaxNumber", "FAX_NUMBER", &TStorePage::FaxNumber},
    {"SalePerson", "SALE_PERSON", &TStorePage::SalePerson},
    {"InquiryWindow", "INQUIRY_WINDOW", &TStorePage::InquiryWindow},
    {"InquiryZipCode", "INQUIRY_ZIP_CODE", &TStorePage::InquiryZipCode},
    {"InquiryAddress", "INQUIRY_ADDRESS", &TStorePage::InquiryAddress},
    {"InquiryPhoneNumber", "INQUIRY_PHONE_NUMBER", &TStorePage::InquiryPhoneNumber},
    {"InquiryFaxNumber", "INQUIRY_FAX_NUMBER", &TStorePage::InquiryFaxNumber},
    {"InquiryEmailAddress", "INQUIRY_EMAIL_ADDRESS", &TStorePage::InquiryEmailAddress},
    {"BusinessDay", "BUSINESS_DAY", &TStorePage::BusinessDay},
}};

// The store id: the first path segment after "http://<store host>/" in
// StoreUrl when a "/" follows it; "" otherwise.
std::string StoreIdFromUrl(const TStorePage& page);
std::string StoreIdFromUrl(const TStorePage& page, const TCompiledRules& rules);

// None of the sixteen fields CompanyName..BusinessDay holds anything: a
// profile page that yielded nothing.
bool YieldedNoField(const TStorePage& page);

} // namespace kestrel
