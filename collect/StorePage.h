#pragma once
#include <string>
#include <string_view>

namespace kestrel {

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

    // Group 1 of the first match of the pattern in the text, or "".
    static std::string GetText(std::string_view input, std::string_view pattern);
};

// The store id: the first path segment after "http://<store host>/" in
// StoreUrl when a "/" follows it; "" otherwise.
std::string StoreIdFromUrl(const TStorePage& page);

} // namespace kestrel
