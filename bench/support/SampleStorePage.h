/*
 * Fills one StoreRecord with fixed Japanese text; the index goes into StoreUrl and CompanyName, so
 * records for different i differ in those two fields alone.
 */
#pragma once
// A store profile of ordinary size and shape, for the benchmarks.
#include "http/Hosts.h"
#include "pages/StorePage.h"

#include <string>

namespace kestrel::bench {

inline StoreRecord SampleStorePage(int i)
{
    StoreRecord page;
    page.StoreUrl = "http://" + StoreHost() + "/store" + std::to_string(i) + "/";
    page.CompanyName = "株式会社ケストレル商事 第" + std::to_string(i) + "支店";
    page.StoreName = "ケストレル本店, 通販部";
    page.StoreNameKana = "ケストレルホンテン";
    // Line breaks, double quotes and a run of 300 letters share this field, so a writer that
    // quotes or escapes has work to do.
    page.StoreIntroduction = "季節の品を「早く・安く」お届けします。\n" + std::string(300, 'x') +
                             "\nご注文は \"24時間\" 受け付けております。";
    page.ZipCode = "〒100-0001";
    page.Address = "東京都千代田区千代田1-1";
    page.PhoneNumber = "03-1234-5678";
    page.FaxNumber = "03-1234-5679";
    page.SalePerson = "山田 太郎";
    page.InquiryWindow = "お客様窓口";
    // Copied from the fields above, which must be set first.
    page.InquiryZipCode = page.ZipCode;
    page.InquiryAddress = page.Address;
    page.InquiryPhoneNumber = page.PhoneNumber;
    page.InquiryFaxNumber = page.FaxNumber;
    page.InquiryEmailAddress = "info@example.co.jp";
    page.BusinessDay = "平日 9:00-18:00\n土日祝 休み";
    return page;
}

} // namespace kestrel::bench
