// Resource ids of the sample module.
#define IDS_GREETING 509
#define IDS_ONLY_ENGLISH 17
#define IDR_BLOB 101
