create table CATEGORIES(CATEGORY_ID integer not null, CATEGORY_NAME text not null default '', SUB_CATEGORY_ID integer not null, SUB_CATEGORY_NAME text not null default '');
create unique index CATEGORIES_SUB_CATEGORY_ID on CATEGORIES(SUB_CATEGORY_ID);
create table STORES(STORE_ID integer primary key, SUB_CATEGORY_ID integer not null, STORE_URL text not null default '', COMPANY_NAME text default '', STORE_NAME text default '', STORE_NAME_KANA text default '', STORE_INTRODUCTION text default '', ZIP_CODE text default '', ADDRESS text default '', PHONE_NUMBER text default '', FAX_NUMBER text default '', SALE_PERSON text default '', INQUIRY_WINDOW text default '', INQUIRY_ZIP_CODE text default '', INQUIRY_ADDRESS text default '', INQUIRY_PHONE_NUMBER text default '', INQUIRY_FAX_NUMBER text default '', INQUIRY_EMAIL_ADDRESS text default '', BUSINESS_DAY text default '', URL text default '');
create index STORES_SUB_CATEGORY_ID_STORE_URL on STORES(SUB_CATEGORY_ID, STORE_URL);
create index STORES_SUB_CATEGORY_ID on STORES(SUB_CATEGORY_ID);
create table CHECKLISTS(URL text not null primary key);
