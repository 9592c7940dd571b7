// The rule table: the fixed attributes of all 616 rules, one row per rule,
// grouped by family (the code's prefix before "_"), codes ascending within a
// family. The order of the rows carries no meaning; lookups go by code.
// Turkish titles are kept apart, in rule_titles.cpp.
#include <array>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string_view>

#include "rules/registry.hpp"
#include "rules/rule_titles.hpp"

namespace gtfs_rules::registry {
namespace {

using enum gtfs_core::enums::Severity;
using enum gtfs_core::enums::RuleClass;
using enum gtfs_core::enums::ReportId;

// A rule without its title.
struct RuleRow {
  // Key of the row, and of the lookup index in registry.cpp. That index is built with emplace,
  // which keeps the first entry for a key, so a second row with the same code could never be
  // returned by get_rule. Codes are not numbered contiguously (ARC has no 005 or 016), and DQ adds
  // letter suffixes such as DQ_005b and DQ_005c, which sort after DQ_005.
  std::string_view code;
  // One of Critical, High, Medium, Low and Info. Together with rule_class it decides the report
  // list by hand: Critical rows of other classes stay out of R1, for example ARC_002 (Quality) and
  // STM_008 (Interop).
  Severity severity;
  // Spec, Quality, Analytics or Interop. Changing a row's class does not move it between reports:
  // the report list in the same row must be changed to keep the memberships described above.
  RuleClass rule_class;
  // Takes the values 1, 2 and 3 in this table; for example ARC_001 has 1, STP_003 has 2 and
  // SHP_008 has 3.
  std::uint8_t base_effort;
  // Values 0 to 4 occur in this table. The value is copied into RuleMeta unchanged and is not
  // range-checked here. DQ_019 and DQ_020 pair mode 4 with the attribution field "file".
  std::uint8_t dedup_mode;
  // Either 1.0 or 0.0 in every row. Zero occurs at several severities, from High (TRP_011, DQ_006)
  // to Info (ARC_006), so it does not follow from severity.
  double weight;
  // Points at one of the eight constexpr kReports arrays, which live for the whole program, so the
  // span copied into RuleMeta never dangles. Each of those lists is ascending and starts with R2.
  std::span<const ReportId> report_ids;
  // kNoBlocks or one of the kBlocks arrays below. A list applies only to the row that names it,
  // even where two arrays hold the same codes.
  std::span<const std::string_view> blocks;
  // The name of a field, or kNoField when the row names none. A few values join several names with
  // '|', such as TRF_003's "from_stop_id|to_stop_id" and FPD_001's three names; the string is
  // stored as written.
  std::optional<std::string_view> attribution_field;
};

// Report memberships, ascending. Every rule is in R2, R5 and R9. R1 holds the
// CRITICAL SPEC rules and DQ_021; R3 the ANALYTICS rules but STM_035 and
// CAL_024, plus CAL_023, GEO_016, GEO_017, GEO_020 and GEO_022; R8 the INTEROP
// rules; R4 and R7 are lists of their own.
constexpr ReportId kReports[] = {R2, R5, R9};
// Used by the Critical Spec rows and by DQ_021, which is High. A Critical row of another class,
// such as ARC_029 (Quality) or CAL_005 (Interop), uses kReports or kReportsR8 instead.
constexpr ReportId kReportsR1[] = {R1, R2, R5, R9};
// Chosen by class, not by severity: STP_020 (Medium) and CAL_008 (High) carry it just as Info rows
// such as ARC_006 do. Rows that also belong to R4 use kReportsR3R4 instead.
constexpr ReportId kReportsR3[] = {R2, R3, R5, R9};
// Used by SHP_014, SHP_017, SHP_026 and VAT_008, and by twelve of the fifteen GEO rows, Analytics
// and Quality alike. GEO_015 and GEO_019 use plain kReports, and GEO_009 uses kReportsR4.
constexpr ReportId kReportsR3R4[] = {R2, R3, R4, R5, R9};
// R4 without R3, used by SHP_016 and GEO_009, both High Quality rows.
constexpr ReportId kReportsR4[] = {R2, R4, R5, R9};
// Used by PTH_013, an Analytics rule, to combine R3 with R7. PTH_012, whose list holds PTH_013,
// takes plain kReportsR7.
constexpr ReportId kReportsR3R7[] = {R2, R3, R5, R7, R9};
// Used by STP_013, STP_026, STP_037, STP_038 and PTH_012, a mix of Spec and Quality rows at
// severities from High to Info.
constexpr ReportId kReportsR7[] = {R2, R5, R7, R9};
// Every Interop row carries this list whatever its severity, from ARC_015 (Critical) to CAL_014
// (Info), so a Critical Interop row such as STM_008 is in R8 and not in R1.
constexpr ReportId kReportsR8[] = {R2, R5, R8, R9};

// A default-constructed span: size 0 and no data pointer. Rows that list no codes share it, so a
// reader sees an empty list rather than a missing one.
constexpr std::span<const std::string_view> kNoBlocks;
// An empty optional, which is distinct from an empty string. Rows that name no attribution field
// use it, and with_title copies it unchanged.
constexpr std::optional<std::string_view> kNoField;

// clang-format off
// Rules whose findings each rule masks. Notices copy these lists as they
// stand, so their order is part of the output.
constexpr std::string_view kBlocksArc002[] = {"ARC_010", "AGN_003", "AGN_009", "FIN_008", "ATR_010", "STP_022", "DQ_016"};
// Carried by ARC_004, a Critical Spec rule. Its five codes span four families; DQ_005 and DQ_005b
// also appear in kBlocksTrp003, so both ARC_004 and TRP_003 list them.
constexpr std::string_view kBlocksArc004[] = {"RTS_002", "STM_002", "XFL_002", "DQ_005", "DQ_005b"};
// ARC_012 lists ARC_015, the Critical Interop archive rule; ARC_015's own row lists nothing.
constexpr std::string_view kBlocksArc012[] = {"ARC_015"};
// ARC_013's list. STM_005 and STM_006 carry lists of their own (kBlocksStm005 and kBlocksStm006);
// the table records only each rule's direct entries and does not expand such chains.
constexpr std::string_view kBlocksArc013[] = {"AGN_003", "RTS_005", "STM_005", "STM_006"};
// BKR_016 lists eight other booking rules, three of them Critical (BKR_007, BKR_008 and BKR_009);
// like BKR_016, each of the eight has the attribution field booking_rule_id.
constexpr std::string_view kBlocksBkr016[] = {"BKR_001", "BKR_004", "BKR_005", "BKR_007", "BKR_008", "BKR_009", "BKR_012", "BKR_014"};
// BKR_019 lists BKR_017 and BKR_018, the two booking rows whose attribution fields are
// pickup_booking_rule_id and drop_off_booking_rule_id rather than booking_rule_id.
constexpr std::string_view kBlocksBkr019[] = {"BKR_017", "BKR_018"};
// STP_001 lists STP_009, which carries kBlocksStp009 in turn, together with STM_002 from the
// stop_times rules and GEO_002 from the geography rules.
constexpr std::string_view kBlocksStp001[] = {"STP_009", "STM_002", "GEO_002"};
// The same six codes, in the same order, as kBlocksStp004 and kBlocksStp005. They are kept as
// separate arrays, so editing this one leaves STP_004 and STP_005 unchanged.
constexpr std::string_view kBlocksStp003[] = {"STP_021", "GEO_002", "GEO_009", "GEO_012", "STP_016", "STP_017"};
// STP_004's list. Unlike STP_003, this row has dedup mode 0 and no attribution field, yet lists
// the same codes.
constexpr std::string_view kBlocksStp004[] = {"STP_021", "GEO_002", "GEO_009", "GEO_012", "STP_016", "STP_017"};
// STP_005's list, equal to the two above; STP_005, like STP_004, has dedup mode 0 and no
// attribution field.
constexpr std::string_view kBlocksStp005[] = {"STP_021", "GEO_002", "GEO_009", "GEO_012", "STP_016", "STP_017"};
// kBlocksStp003 without STP_021. It has the same content as kBlocksStp007 but separate storage.
constexpr std::string_view kBlocksStp006[] = {"GEO_002", "GEO_009", "GEO_012", "STP_016", "STP_017"};
// STP_007's list: the same five codes as kBlocksStp006, in the same order.
constexpr std::string_view kBlocksStp007[] = {"GEO_002", "GEO_009", "GEO_012", "STP_016", "STP_017"};
// STP_008 is High, not Critical, yet lists two Critical rules, STP_011 and STP_012, along with
// STP_010; the table does not tie a list's entries to the severity of the rule that carries it.
constexpr std::string_view kBlocksStp008[] = {"STP_010", "STP_011", "STP_012"};
// A subset of kBlocksStp008 without STP_012. STP_009 itself appears in kBlocksStp001.
constexpr std::string_view kBlocksStp009[] = {"STP_010", "STP_011"};
// STP_024, an Info rule, lists STP_026, a Low Spec rule that belongs to R7.
constexpr std::string_view kBlocksStp024[] = {"STP_026"};
// RTS_001 lists FRL_002, the fare_rules row whose attribution field is route_id.
constexpr std::string_view kBlocksRts001[] = {"FRL_002"};
// RTS_003 lists DQ_003, an Info Quality rule attributed by route_id.
constexpr std::string_view kBlocksRts003[] = {"DQ_003"};
// TRP_001's list: STM_001 (which carries kBlocksStm001), FRQ_001, XFL_002 and the analytics rules
// OPR_006 and OPR_007, all with the attribution field trip_id.
constexpr std::string_view kBlocksTrp001[] = {"STM_001", "FRQ_001", "XFL_002", "OPR_006", "OPR_007"};
// TRP_003, itself without an attribution field, lists six rules, five of which also have none
// (DQ_005, DQ_005b, CAL_009, CAL_012 and OPR_016). DQ_005b carries its own list, kBlocksDq005b.
constexpr std::string_view kBlocksTrp003[] = {"DQ_005", "DQ_005b", "CAL_009", "CAL_012", "OPR_011", "OPR_016"};
// TRP_004 lists three shape rules that share its attribution field, shape_id. SHP_017 is also
// named by kBlocksShp002, kBlocksShp006 and kBlocksXfl013.
constexpr std::string_view kBlocksTrp004[] = {"SHP_014", "SHP_016", "SHP_017"};
// TRP_023 lists CAL_024, an Analytics rule with weight 0.0 that stays out of R3.
constexpr std::string_view kBlocksTrp023[] = {"CAL_024"};
// STM_001 lists STM_008 and STM_056, which kBlocksStm003 and kBlocksStm004 also name, and OPR_008,
// which also appears in the STM_005 and STM_006 lists.
constexpr std::string_view kBlocksStm001[] = {"STM_008", "STM_056", "OPR_008"};
// STM_002, attributed by stop_id, lists GEO_002 and STP_012. GEO_002 is named by seven lists in
// all, six of them on STP rows.
constexpr std::string_view kBlocksStm002[] = {"GEO_002", "STP_012"};
// STM_003 lists STM_015 and also STM_016, which kBlocksStm015 names as well, so STM_016 appears
// here directly and again one list further down.
constexpr std::string_view kBlocksStm003[] = {"STM_004", "STM_008", "STM_056", "STM_015", "STM_016"};
// STM_004, itself named in kBlocksStm003, lists three rules of different kinds: STM_056 is
// Critical Spec, STM_008 Critical Interop and STM_012 High Interop.
constexpr std::string_view kBlocksStm004[] = {"STM_008", "STM_012", "STM_056"};
// Differs from kBlocksStm006 only in lacking STM_007 at the front; the other five codes match, in
// the same order.
constexpr std::string_view kBlocksStm005[] = {"STM_008", "STM_012", "STM_028", "STM_029", "OPR_008"};
// STM_006's list. kBlocksArc013 names both STM_005 and STM_006, so ARC_013 lists two rules that
// carry lists of their own.
constexpr std::string_view kBlocksStm006[] = {"STM_007", "STM_008", "STM_012", "STM_028", "STM_029", "OPR_008"};
// STM_015 lists STM_016 (Critical Spec) and STM_017 (Medium Quality, weight 0.0).
constexpr std::string_view kBlocksStm015[] = {"STM_016", "STM_017"};
// STM_058, a Critical Spec rule, lists STM_038, a High Interop rule.
constexpr std::string_view kBlocksStm058[] = {"STM_038"};
// CAL_002 lists CAL_006 and OPR_011; kBlocksTrp003 also names OPR_011.
constexpr std::string_view kBlocksCal002[] = {"CAL_006", "OPR_011"};
// CAL_003 lists CAL_005, which kBlocksCal004 also names.
constexpr std::string_view kBlocksCal003[] = {"CAL_005"};
// kBlocksCal003 plus CAL_010, an Analytics rule attributed by service_id, like the CAL_004 row
// itself.
constexpr std::string_view kBlocksCal004[] = {"CAL_005", "CAL_010"};
// CLD_003 has no attribution field but lists three calendar_dates rules, each attributed by
// service_id.
constexpr std::string_view kBlocksCld003[] = {"CLD_005", "CLD_006", "CLD_007"};
// SHP_002 lists SHP_003 together with the three shape rules that kBlocksTrp004 also names.
constexpr std::string_view kBlocksShp002[] = {"SHP_003", "SHP_014", "SHP_016", "SHP_017"};
// The same content as kBlocksShp005. Both rows are attributed by shape_id, but SHP_004 has dedup
// mode 0 and SHP_005 has mode 3.
constexpr std::string_view kBlocksShp004[] = {"SHP_009", "SHP_012", "GEO_006", "GEO_007"};
// SHP_005's list: two analytics shape rules, SHP_009 and SHP_012, and the geography rules GEO_006
// and GEO_007, all attributed by shape_id.
constexpr std::string_view kBlocksShp005[] = {"SHP_009", "SHP_012", "GEO_006", "GEO_007"};
// SHP_006, a Low Quality rule, lists SHP_017.
constexpr std::string_view kBlocksShp006[] = {"SHP_017"};
// TRF_003 lists TRF_004, TRF_010 and TRF_011, which share its joined attribution field
// "from_stop_id|to_stop_id".
constexpr std::string_view kBlocksTrf003[] = {"TRF_004", "TRF_010", "TRF_011"};
// TRF_006 (attributed by from_trip_id) and TRF_007 (attributed by to_trip_id) each list OPR_007,
// through separate one-entry arrays with the same content.
constexpr std::string_view kBlocksTrf006[] = {"OPR_007"};
// TRF_007's own copy; kBlocksTrp001 also names OPR_007.
constexpr std::string_view kBlocksTrf007[] = {"OPR_007"};
// TRF_017, a High Spec rule, lists XFL_020, a Critical Spec rule.
constexpr std::string_view kBlocksTrf017[] = {"XFL_020"};
// FAR_001 lists FRL_001; both rows are attributed by fare_id.
constexpr std::string_view kBlocksFar001[] = {"FRL_001"};
// ARS_001 lists SAR_001; both rows are attributed by area_id.
constexpr std::string_view kBlocksArs001[] = {"SAR_001"};
// The same two codes as kBlocksPth003, kept as a separate array for PTH_002.
constexpr std::string_view kBlocksPth002[] = {"PTH_011", "PTH_015"};
// PTH_003's list: PTH_011 (High Quality) and PTH_015 (Medium Analytics).
constexpr std::string_view kBlocksPth003[] = {"PTH_011", "PTH_015"};
// PTH_004 lists PTH_016, PTH_017 and PTH_018; PTH_005's list holds PTH_016 alone.
constexpr std::string_view kBlocksPth004[] = {"PTH_016", "PTH_017", "PTH_018"};
// PTH_016 is therefore named by both PTH_004 and PTH_005.
constexpr std::string_view kBlocksPth005[] = {"PTH_016"};
// PTH_012 lists PTH_013. These are the only PTH rows in R7, and PTH_013 is also in R3.
constexpr std::string_view kBlocksPth012[] = {"PTH_013"};
// FIN_003 names a rule of another file: TRN_007, a Low Quality translations rule with no
// attribution field.
constexpr std::string_view kBlocksFin003[] = {"TRN_007"};
// XFL_013, attributed by shape_id, lists SHP_017, which three other lists also name.
constexpr std::string_view kBlocksXfl013[] = {"SHP_017"};
// DQ_005b lists DQ_009; DQ_005b is itself named by kBlocksArc004 and kBlocksTrp003.
constexpr std::string_view kBlocksDq005b[] = {"DQ_009"};

// One RuleRow per rule, aggregate-initialized in field order. The static_assert after the table
// stops the build if rows are added or removed without changing kRuleCount. Row i here becomes
// entry i of all_rules().
constexpr RuleRow kRuleRows[] = {
    // code     severity  class      effort dedup weight reports       blocks         attribution field
    // ARC: archive and CSV structure
    {"ARC_001", Critical, Spec,      1,     0,    1.0,   kReportsR1,   kNoBlocks,     kNoField},
    {"ARC_002", Critical, Quality,   1,     1,    1.0,   kReports,     kBlocksArc002, kNoField},
    {"ARC_003", Medium,   Quality,   1,     1,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"ARC_004", Critical, Spec,      1,     1,    1.0,   kReportsR1,   kBlocksArc004, kNoField},
    {"ARC_006", Info,     Analytics, 1,     1,    0.0,   kReportsR3,   kNoBlocks,     kNoField},
    {"ARC_007", Info,     Quality,   1,     1,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"ARC_008", Critical, Spec,      1,     0,    1.0,   kReportsR1,   kNoBlocks,     kNoField},
    {"ARC_009", Info,     Quality,   1,     1,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"ARC_010", Info,     Quality,   1,     1,    0.0,   kReports,     kNoBlocks,     kNoField},
    {"ARC_011", Info,     Analytics, 1,     1,    1.0,   kReportsR3,   kNoBlocks,     kNoField},
    {"ARC_012", Critical, Spec,      1,     1,    1.0,   kReportsR1,   kBlocksArc012, kNoField},
    {"ARC_013", Critical, Spec,      1,     1,    1.0,   kReportsR1,   kBlocksArc013, kNoField},
    {"ARC_014", Medium,   Quality,   1,     4,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"ARC_015", Critical, Interop,   1,     4,    1.0,   kReportsR8,   kNoBlocks,     kNoField},
    {"ARC_017", Info,     Quality,   1,     4,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"ARC_018", Medium,   Quality,   1,     3,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"ARC_019", High,     Quality,   1,     1,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"ARC_020", Low,      Quality,   1,     0,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"ARC_021", Low,      Quality,   1,     1,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"ARC_022", Info,     Analytics, 1,     1,    0.0,   kReportsR3,   kNoBlocks,     kNoField},
    {"ARC_023", Medium,   Quality,   2,     1,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"ARC_024", Medium,   Spec,      2,     1,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"ARC_025", Critical, Spec,      1,     4,    1.0,   kReportsR1,   kNoBlocks,     kNoField},
    {"ARC_026", Medium,   Spec,      1,     1,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"ARC_027", Info,     Quality,   1,     1,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"ARC_028", Low,      Quality,   1,     0,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"ARC_029", Critical, Quality,   1,     1,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"ARC_030", High,     Spec,      1,     1,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"ARC_031", Critical, Spec,      1,     0,    1.0,   kReportsR1,   kNoBlocks,     kNoField},
    {"ARC_032", High,     Spec,      1,     1,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"ARC_033", High,     Spec,      1,     1,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"ARC_034", High,     Spec,      1,     1,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"ARC_035", Critical, Spec,      1,     1,    1.0,   kReportsR1,   kNoBlocks,     kNoField},
    {"ARC_036", Low,      Quality,   1,     0,    1.0,   kReports,     kNoBlocks,     kNoField},

    // BKR: booking_rules.txt
    {"BKR_001", High,     Spec,      1,     2,    1.0,   kReports,     kNoBlocks,     "booking_rule_id"},
    {"BKR_003", High,     Spec,      1,     2,    1.0,   kReports,     kNoBlocks,     "booking_rule_id"},
    {"BKR_004", High,     Spec,      1,     2,    1.0,   kReports,     kNoBlocks,     "booking_rule_id"},
    {"BKR_005", Medium,   Spec,      1,     2,    1.0,   kReports,     kNoBlocks,     "booking_rule_id"},
    {"BKR_006", High,     Spec,      1,     2,    1.0,   kReports,     kNoBlocks,     "booking_rule_id"},
    {"BKR_007", Critical, Spec,      1,     2,    1.0,   kReportsR1,   kNoBlocks,     "booking_rule_id"},
    {"BKR_008", Critical, Spec,      1,     2,    1.0,   kReportsR1,   kNoBlocks,     "booking_rule_id"},
    {"BKR_009", Critical, Spec,      1,     2,    1.0,   kReportsR1,   kNoBlocks,     "booking_rule_id"},
    {"BKR_010", High,     Spec,      1,     2,    1.0,   kReports,     kNoBlocks,     "booking_rule_id"},
    {"BKR_011", High,     Interop,   1,     2,    1.0,   kReportsR8,   kNoBlocks,     "booking_rule_id"},
    {"BKR_012", Medium,   Spec,      1,     2,    1.0,   kReports,     kNoBlocks,     "booking_rule_id"},
    {"BKR_013", High,     Spec,      1,     2,    1.0,   kReports,     kNoBlocks,     "booking_rule_id"},
    {"BKR_014", High,     Spec,      1,     2,    1.0,   kReports,     kNoBlocks,     "booking_rule_id"},
    {"BKR_015", Critical, Spec,      1,     2,    1.0,   kReportsR1,   kNoBlocks,     "booking_rule_id"},
    {"BKR_016", Critical, Spec,      1,     2,    1.0,   kReportsR1,   kBlocksBkr016, "booking_rule_id"},
    {"BKR_017", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "pickup_booking_rule_id"},
    {"BKR_018", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "drop_off_booking_rule_id"},
    {"BKR_019", Critical, Spec,      1,     2,    1.0,   kReportsR1,   kBlocksBkr019, "booking_rule_id"},
    {"BKR_020", Medium,   Spec,      1,     2,    1.0,   kReports,     kNoBlocks,     "booking_rule_id"},
    {"BKR_021", Low,      Spec,      1,     2,    1.0,   kReports,     kNoBlocks,     "booking_rule_id"},
    {"BKR_022", Low,      Quality,   1,     2,    1.0,   kReports,     kNoBlocks,     "booking_rule_id"},
    {"BKR_023", Medium,   Spec,      1,     2,    1.0,   kReports,     kNoBlocks,     "booking_rule_id"},
    {"BKR_024", Medium,   Spec,      1,     3,    1.0,   kReports,     kNoBlocks,     "booking_rule_id"},
    {"BKR_025", Medium,   Spec,      1,     2,    1.0,   kReports,     kNoBlocks,     "booking_rule_id"},

    // AGN: agency.txt
    {"AGN_002", Critical, Spec,      1,     2,    1.0,   kReportsR1,   kNoBlocks,     "agency_id"},
    {"AGN_003", Critical, Spec,      1,     2,    1.0,   kReportsR1,   kNoBlocks,     "agency_id"},
    {"AGN_004", Critical, Spec,      1,     2,    1.0,   kReportsR1,   kNoBlocks,     "agency_id"},
    {"AGN_005", Medium,   Spec,      1,     0,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"AGN_006", Low,      Spec,      1,     2,    1.0,   kReports,     kNoBlocks,     "agency_id"},
    {"AGN_007", Low,      Quality,   1,     2,    1.0,   kReports,     kNoBlocks,     "agency_id"},
    {"AGN_008", Low,      Spec,      1,     2,    1.0,   kReports,     kNoBlocks,     "agency_id"},
    {"AGN_009", Low,      Spec,      1,     2,    1.0,   kReports,     kNoBlocks,     "agency_id"},
    {"AGN_010", Critical, Spec,      1,     2,    1.0,   kReportsR1,   kNoBlocks,     "agency_id"},
    {"AGN_011", Critical, Spec,      1,     0,    1.0,   kReportsR1,   kNoBlocks,     kNoField},
    {"AGN_012", Low,      Spec,      1,     2,    1.0,   kReports,     kNoBlocks,     "agency_id"},
    {"AGN_013", Low,      Interop,   1,     2,    1.0,   kReportsR8,   kNoBlocks,     "agency_id"},
    {"AGN_014", Critical, Spec,      1,     2,    1.0,   kReportsR1,   kNoBlocks,     kNoField},
    {"AGN_015", Info,     Quality,   1,     2,    1.0,   kReports,     kNoBlocks,     "agency_url"},
    {"AGN_016", Info,     Quality,   1,     2,    1.0,   kReports,     kNoBlocks,     "agency_phone"},
    {"AGN_017", Low,      Interop,   1,     0,    1.0,   kReportsR8,   kNoBlocks,     kNoField},

    // STP: stops.txt
    {"STP_001", Critical, Spec,      1,     2,    1.0,   kReportsR1,   kBlocksStp001, "stop_id"},
    {"STP_002", Critical, Spec,      1,     2,    1.0,   kReportsR1,   kNoBlocks,     "stop_id"},
    {"STP_003", Critical, Spec,      2,     2,    1.0,   kReportsR1,   kBlocksStp003, "stop_id"},
    {"STP_004", Critical, Spec,      2,     0,    1.0,   kReportsR1,   kBlocksStp004, kNoField},
    {"STP_005", Critical, Spec,      2,     0,    1.0,   kReportsR1,   kBlocksStp005, kNoField},
    {"STP_006", Critical, Spec,      2,     2,    1.0,   kReportsR1,   kBlocksStp006, "stop_id"},
    {"STP_007", Critical, Spec,      2,     2,    1.0,   kReportsR1,   kBlocksStp007, "stop_id"},
    {"STP_008", High,     Spec,      1,     2,    1.0,   kReports,     kBlocksStp008, "stop_id"},
    {"STP_009", Critical, Spec,      1,     2,    1.0,   kReportsR1,   kBlocksStp009, "stop_id"},
    {"STP_010", High,     Spec,      1,     2,    1.0,   kReports,     kNoBlocks,     "stop_id"},
    {"STP_011", Critical, Spec,      1,     2,    1.0,   kReportsR1,   kNoBlocks,     "stop_id"},
    {"STP_012", Critical, Spec,      1,     2,    1.0,   kReportsR1,   kNoBlocks,     "stop_id"},
    {"STP_013", Low,      Spec,      1,     2,    1.0,   kReportsR7,   kNoBlocks,     "stop_id"},
    {"STP_014", Medium,   Spec,      1,     2,    1.0,   kReports,     kNoBlocks,     "stop_id"},
    {"STP_015", Critical, Spec,      1,     2,    1.0,   kReportsR1,   kNoBlocks,     "stop_id"},
    {"STP_016", Medium,   Quality,   2,     2,    1.0,   kReports,     kNoBlocks,     "stop_id"},
    {"STP_017", Low,      Quality,   1,     2,    1.0,   kReports,     kNoBlocks,     "stop_id"},
    {"STP_018", Critical, Spec,      1,     0,    1.0,   kReportsR1,   kNoBlocks,     kNoField},
    {"STP_019", Low,      Quality,   1,     2,    1.0,   kReports,     kNoBlocks,     "stop_id"},
    {"STP_020", Medium,   Analytics, 2,     2,    1.0,   kReportsR3,   kNoBlocks,     "stop_id"},
    {"STP_021", High,     Quality,   2,     2,    1.0,   kReports,     kNoBlocks,     "stop_id"},
    {"STP_022", Medium,   Quality,   1,     2,    0.0,   kReports,     kNoBlocks,     "stop_id"},
    {"STP_023", Low,      Quality,   1,     2,    1.0,   kReports,     kNoBlocks,     "stop_id"},
    {"STP_024", Info,     Quality,   1,     2,    1.0,   kReports,     kBlocksStp024, "stop_id"},
    {"STP_026", Low,      Spec,      1,     0,    1.0,   kReportsR7,   kNoBlocks,     "stop_id"},
    {"STP_028", Info,     Quality,   1,     2,    1.0,   kReports,     kNoBlocks,     "stop_id"},
    {"STP_029", Medium,   Quality,   2,     2,    1.0,   kReports,     kNoBlocks,     "stop_id"},
    {"STP_030", Medium,   Quality,   1,     2,    1.0,   kReports,     kNoBlocks,     "stop_id"},
    {"STP_031", Info,     Quality,   1,     2,    1.0,   kReports,     kNoBlocks,     "stop_id"},
    {"STP_032", Medium,   Quality,   2,     0,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"STP_033", Info,     Quality,   1,     2,    1.0,   kReports,     kNoBlocks,     "stop_id"},
    {"STP_034", Low,      Quality,   1,     2,    1.0,   kReports,     kNoBlocks,     "stop_id"},
    {"STP_035", Low,      Quality,   1,     2,    1.0,   kReports,     kNoBlocks,     "stop_id"},
    {"STP_036", Low,      Spec,      1,     2,    1.0,   kReports,     kNoBlocks,     "stop_id"},
    {"STP_037", Medium,   Quality,   1,     0,    1.0,   kReportsR7,   kNoBlocks,     kNoField},
    {"STP_038", Info,     Quality,   1,     0,    1.0,   kReportsR7,   kNoBlocks,     kNoField},
    {"STP_039", Low,      Quality,   1,     2,    0.0,   kReports,     kNoBlocks,     "stop_code"},
    {"STP_040", Low,      Quality,   1,     2,    1.0,   kReports,     kNoBlocks,     "stop_id"},
    {"STP_041", Low,      Quality,   1,     2,    1.0,   kReports,     kNoBlocks,     "stop_id"},
    {"STP_042", Low,      Spec,      1,     0,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"STP_043", Medium,   Spec,      1,     2,    1.0,   kReports,     kNoBlocks,     "stop_id"},
    {"STP_044", Low,      Quality,   1,     2,    1.0,   kReports,     kNoBlocks,     "stop_id"},

    // RTS: routes.txt
    {"RTS_001", Critical, Spec,      1,     2,    1.0,   kReportsR1,   kBlocksRts001, "route_id"},
    {"RTS_002", Critical, Spec,      1,     2,    1.0,   kReportsR1,   kNoBlocks,     "route_id"},
    {"RTS_003", Critical, Spec,      1,     2,    1.0,   kReportsR1,   kBlocksRts003, "route_id"},
    {"RTS_004", Critical, Spec,      1,     2,    1.0,   kReportsR1,   kNoBlocks,     "route_id"},
    {"RTS_005", Medium,   Spec,      1,     2,    1.0,   kReports,     kNoBlocks,     "route_id"},
    {"RTS_006", Medium,   Spec,      1,     2,    1.0,   kReports,     kNoBlocks,     "route_id"},
    {"RTS_007", Medium,   Spec,      1,     2,    1.0,   kReports,     kNoBlocks,     "route_id"},
    {"RTS_008", Medium,   Quality,   1,     2,    1.0,   kReports,     kNoBlocks,     "route_id"},
    {"RTS_010", Low,      Quality,   1,     2,    1.0,   kReports,     kNoBlocks,     "route_id"},
    {"RTS_011", Low,      Quality,   1,     2,    1.0,   kReports,     kNoBlocks,     "route_id"},
    {"RTS_012", Medium,   Quality,   1,     2,    1.0,   kReports,     kNoBlocks,     "route_id"},
    {"RTS_013", Low,      Spec,      1,     2,    1.0,   kReports,     kNoBlocks,     "route_id"},
    {"RTS_016", Low,      Quality,   2,     2,    1.0,   kReports,     kNoBlocks,     "route_id"},
    {"RTS_017", Info,     Quality,   2,     2,    0.0,   kReports,     kNoBlocks,     "route_id"},
    {"RTS_018", Low,      Spec,      1,     2,    1.0,   kReports,     kNoBlocks,     "route_id"},
    {"RTS_019", Medium,   Quality,   1,     3,    1.0,   kReports,     kNoBlocks,     "route_id"},
    {"RTS_020", Info,     Quality,   1,     2,    1.0,   kReports,     kNoBlocks,     "route_id"},
    {"RTS_021", Low,      Quality,   1,     2,    1.0,   kReports,     kNoBlocks,     "route_id"},
    {"RTS_022", Low,      Quality,   1,     2,    1.0,   kReports,     kNoBlocks,     "route_id"},
    {"RTS_023", Info,     Quality,   1,     2,    1.0,   kReports,     kNoBlocks,     "route_id"},
    {"RTS_024", Low,      Spec,      1,     2,    1.0,   kReports,     kNoBlocks,     "route_id"},
    {"RTS_025", Info,     Quality,   1,     2,    1.0,   kReports,     kNoBlocks,     "route_id"},
    {"RTS_026", Info,     Quality,   1,     3,    1.0,   kReports,     kNoBlocks,     "route_id"},
    {"RTS_027", Info,     Quality,   1,     3,    1.0,   kReports,     kNoBlocks,     "route_id"},
    {"RTS_028", High,     Spec,      1,     2,    1.0,   kReports,     kNoBlocks,     "route_id"},
    {"RTS_029", Low,      Spec,      1,     2,    1.0,   kReports,     kNoBlocks,     "route_id"},
    {"RTS_030", Low,      Interop,   1,     2,    1.0,   kReportsR8,   kNoBlocks,     "route_id"},
    {"RTS_031", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "route_id"},

    // TRP: trips.txt
    {"TRP_001", Critical, Spec,      1,     2,    1.0,   kReportsR1,   kBlocksTrp001, "trip_id"},
    {"TRP_002", Critical, Spec,      1,     2,    1.0,   kReportsR1,   kNoBlocks,     "trip_id"},
    {"TRP_003", Critical, Spec,      1,     0,    1.0,   kReportsR1,   kBlocksTrp003, kNoField},
    {"TRP_004", High,     Spec,      1,     2,    1.0,   kReports,     kBlocksTrp004, "shape_id"},
    {"TRP_005", Medium,   Spec,      1,     0,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"TRP_006", Low,      Spec,      1,     2,    1.0,   kReports,     kNoBlocks,     "trip_id"},
    {"TRP_007", Low,      Spec,      1,     2,    1.0,   kReports,     kNoBlocks,     "trip_id"},
    {"TRP_011", High,     Quality,   3,     2,    0.0,   kReports,     kNoBlocks,     "trip_id"},
    {"TRP_012", Low,      Quality,   1,     2,    1.0,   kReports,     kNoBlocks,     "route_id"},
    {"TRP_013", Info,     Analytics, 1,     2,    0.0,   kReportsR3,   kNoBlocks,     "route_id"},
    {"TRP_014", Info,     Quality,   1,     2,    1.0,   kReports,     kNoBlocks,     "trip_id"},
    {"TRP_015", Low,      Quality,   1,     0,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"TRP_017", Medium,   Quality,   1,     2,    1.0,   kReports,     kNoBlocks,     "trip_id"},
    {"TRP_019", High,     Spec,      1,     2,    1.0,   kReports,     kNoBlocks,     "trip_id"},
    {"TRP_020", Info,     Analytics, 1,     2,    1.0,   kReportsR3,   kNoBlocks,     "trip_id"},
    {"TRP_021", Info,     Quality,   1,     2,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"TRP_022", High,     Interop,   3,     2,    1.0,   kReportsR8,   kNoBlocks,     "trip_id"},
    {"TRP_023", Low,      Quality,   1,     0,    1.0,   kReports,     kBlocksTrp023, kNoField},
    {"TRP_024", Low,      Quality,   1,     2,    1.0,   kReports,     kNoBlocks,     "block_id"},
    {"TRP_025", Info,     Quality,   1,     0,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"TRP_026", Medium,   Analytics, 2,     2,    1.0,   kReportsR3,   kNoBlocks,     "trip_id"},
    {"TRP_028", Medium,   Quality,   1,     0,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"TRP_029", Info,     Quality,   1,     0,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"TRP_031", Critical, Spec,      1,     2,    1.0,   kReportsR1,   kNoBlocks,     "route_id"},
    {"TRP_032", Low,      Spec,      1,     2,    1.0,   kReports,     kNoBlocks,     "trip_id"},
    {"TRP_034", Medium,   Spec,      1,     2,    1.0,   kReports,     kNoBlocks,     "trip_id"},
    {"TRP_035", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "trip_id"},

    // STM: stop_times.txt
    {"STM_001", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kBlocksStm001, "trip_id"},
    {"STM_002", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kBlocksStm002, "stop_id"},
    {"STM_003", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kBlocksStm003, "trip_id"},
    {"STM_004", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kBlocksStm004, "trip_id"},
    {"STM_005", Critical, Spec,      2,     3,    1.0,   kReportsR1,   kBlocksStm005, "trip_id"},
    {"STM_006", Critical, Spec,      2,     3,    1.0,   kReportsR1,   kBlocksStm006, "trip_id"},
    {"STM_007", High,     Interop,   2,     3,    1.0,   kReportsR8,   kNoBlocks,     "trip_id"},
    {"STM_008", Critical, Interop,   2,     2,    1.0,   kReportsR8,   kNoBlocks,     "trip_id"},
    {"STM_009", High,     Spec,      1,     3,    1.0,   kReports,     kNoBlocks,     "trip_id"},
    {"STM_010", High,     Spec,      1,     3,    1.0,   kReports,     kNoBlocks,     "trip_id"},
    {"STM_012", High,     Interop,   2,     3,    1.0,   kReportsR8,   kNoBlocks,     "trip_id"},
    {"STM_014", High,     Analytics, 3,     2,    1.0,   kReportsR3,   kNoBlocks,     "route_id"},
    {"STM_015", Critical, Spec,      2,     3,    1.0,   kReportsR1,   kBlocksStm015, "trip_id"},
    {"STM_016", Critical, Spec,      2,     3,    1.0,   kReportsR1,   kNoBlocks,     "trip_id"},
    {"STM_017", Medium,   Quality,   3,     3,    0.0,   kReports,     kNoBlocks,     "trip_id"},
    {"STM_018", Medium,   Spec,      1,     3,    1.0,   kReports,     kNoBlocks,     "trip_id"},
    {"STM_019", Medium,   Spec,      1,     3,    1.0,   kReports,     kNoBlocks,     "trip_id"},
    {"STM_020", High,     Quality,   3,     3,    1.0,   kReports,     kNoBlocks,     "trip_id"},
    {"STM_021", Info,     Analytics, 3,     3,    0.0,   kReportsR3,   kNoBlocks,     "trip_id"},
    {"STM_022", Medium,   Spec,      1,     0,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"STM_024", Info,     Quality,   2,     3,    1.0,   kReports,     kNoBlocks,     "trip_id"},
    {"STM_025", Info,     Analytics, 2,     3,    1.0,   kReportsR3,   kNoBlocks,     "trip_id"},
    {"STM_026", Info,     Analytics, 2,     3,    0.0,   kReportsR3,   kNoBlocks,     "trip_id"},
    {"STM_028", High,     Analytics, 2,     3,    1.0,   kReportsR3,   kNoBlocks,     "trip_id"},
    {"STM_029", Medium,   Analytics, 2,     3,    1.0,   kReportsR3,   kNoBlocks,     "trip_id"},
    {"STM_030", Low,      Spec,      1,     3,    1.0,   kReports,     kNoBlocks,     "trip_id"},
    {"STM_032", Low,      Spec,      1,     3,    1.0,   kReports,     kNoBlocks,     "trip_id"},
    {"STM_033", High,     Interop,   2,     2,    1.0,   kReportsR8,   kNoBlocks,     "trip_id"},
    {"STM_034", Medium,   Interop,   2,     3,    1.0,   kReportsR8,   kNoBlocks,     "trip_id"},
    {"STM_035", Info,     Analytics, 1,     3,    0.0,   kReports,     kNoBlocks,     "trip_id"},
    {"STM_036", Info,     Quality,   2,     0,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"STM_037", High,     Spec,      1,     2,    1.0,   kReports,     kNoBlocks,     "trip_id"},
    {"STM_038", High,     Interop,   1,     2,    1.0,   kReportsR8,   kNoBlocks,     "trip_id"},
    {"STM_039", Critical, Spec,      1,     2,    1.0,   kReportsR1,   kNoBlocks,     "trip_id"},
    {"STM_040", Medium,   Quality,   1,     2,    1.0,   kReports,     kNoBlocks,     "trip_id"},
    {"STM_041", High,     Spec,      1,     2,    1.0,   kReports,     kNoBlocks,     "trip_id"},
    {"STM_042", Low,      Interop,   1,     3,    1.0,   kReportsR8,   kNoBlocks,     "trip_id"},
    {"STM_043", Info,     Analytics, 1,     2,    1.0,   kReportsR3,   kNoBlocks,     "trip_id"},
    {"STM_044", Info,     Analytics, 1,     0,    1.0,   kReportsR3,   kNoBlocks,     kNoField},
    {"STM_045", Info,     Analytics, 1,     2,    0.0,   kReportsR3,   kNoBlocks,     "trip_id"},
    {"STM_046", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "trip_id"},
    {"STM_047", Critical, Spec,      1,     2,    1.0,   kReportsR1,   kNoBlocks,     "trip_id"},
    {"STM_048", High,     Spec,      1,     3,    1.0,   kReports,     kNoBlocks,     "trip_id"},
    {"STM_049", High,     Spec,      1,     3,    1.0,   kReports,     kNoBlocks,     "trip_id"},
    {"STM_050", Low,      Quality,   1,     0,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"STM_051", High,     Spec,      1,     2,    1.0,   kReports,     kNoBlocks,     "trip_id"},
    {"STM_052", High,     Spec,      1,     2,    1.0,   kReports,     kNoBlocks,     "trip_id"},
    {"STM_053", Info,     Analytics, 2,     2,    1.0,   kReportsR3,   kNoBlocks,     "route_id"},
    {"STM_054", High,     Spec,      1,     2,    1.0,   kReports,     kNoBlocks,     "trip_id"},
    {"STM_055", High,     Spec,      1,     2,    1.0,   kReports,     kNoBlocks,     "trip_id"},
    {"STM_056", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "trip_id"},
    {"STM_058", Critical, Spec,      1,     2,    1.0,   kReportsR1,   kBlocksStm058, "trip_id"},
    {"STM_059", Low,      Quality,   1,     2,    1.0,   kReports,     kNoBlocks,     "trip_id"},
    {"STM_060", High,     Spec,      2,     2,    1.0,   kReports,     kNoBlocks,     "trip_id"},
    {"STM_061", High,     Interop,   2,     2,    1.0,   kReportsR8,   kNoBlocks,     "route_id"},

    // PDW: overlapping pickup/drop-off windows
    {"PDW_006", Medium,   Analytics, 2,     2,    1.0,   kReportsR3,   kNoBlocks,     "trip_id"},

    // LOC: locations.geojson
    {"LOC_001", High,     Spec,      2,     1,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"LOC_002", Critical, Spec,      2,     1,    1.0,   kReportsR1,   kNoBlocks,     kNoField},
    {"LOC_003", Critical, Spec,      2,     1,    1.0,   kReportsR1,   kNoBlocks,     kNoField},
    {"LOC_004", Medium,   Spec,      2,     1,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"LOC_005", Low,      Quality,   1,     1,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"LOC_006", Medium,   Quality,   1,     1,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"LOC_007", Medium,   Spec,      2,     1,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"LOC_008", Medium,   Spec,      2,     1,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"LOC_009", Medium,   Spec,      2,     1,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"LOC_010", Critical, Spec,      2,     1,    1.0,   kReportsR1,   kNoBlocks,     kNoField},
    {"LOC_011", High,     Spec,      2,     1,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"LOC_012", High,     Spec,      2,     1,    1.0,   kReports,     kNoBlocks,     kNoField},

    // CAL: calendar.txt and service calendars
    {"CAL_001", Critical, Spec,      1,     2,    1.0,   kReportsR1,   kNoBlocks,     "service_id"},
    {"CAL_002", Critical, Spec,      1,     2,    1.0,   kReportsR1,   kBlocksCal002, "service_id"},
    {"CAL_003", Critical, Spec,      2,     2,    1.0,   kReportsR1,   kBlocksCal003, "service_id"},
    {"CAL_004", Critical, Spec,      2,     2,    1.0,   kReportsR1,   kBlocksCal004, "service_id"},
    {"CAL_005", Critical, Interop,   2,     2,    1.0,   kReportsR8,   kNoBlocks,     "service_id"},
    {"CAL_006", Info,     Quality,   2,     2,    1.0,   kReports,     kNoBlocks,     "service_id"},
    {"CAL_007", Info,     Analytics, 2,     2,    1.0,   kReportsR3,   kNoBlocks,     kNoField},
    {"CAL_008", High,     Analytics, 2,     0,    1.0,   kReportsR3,   kNoBlocks,     kNoField},
    {"CAL_009", Info,     Analytics, 1,     0,    0.0,   kReportsR3,   kNoBlocks,     kNoField},
    {"CAL_010", Medium,   Analytics, 2,     2,    1.0,   kReportsR3,   kNoBlocks,     "service_id"},
    {"CAL_011", Low,      Quality,   1,     2,    1.0,   kReports,     kNoBlocks,     "service_id"},
    {"CAL_012", Info,     Analytics, 2,     2,    1.0,   kReportsR3,   kNoBlocks,     kNoField},
    {"CAL_013", Info,     Analytics, 1,     2,    1.0,   kReportsR3,   kNoBlocks,     kNoField},
    {"CAL_014", Info,     Interop,   1,     2,    0.0,   kReportsR8,   kNoBlocks,     "service_id"},
    {"CAL_015", Info,     Analytics, 1,     0,    0.0,   kReportsR3,   kNoBlocks,     kNoField},
    {"CAL_016", Info,     Quality,   1,     0,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"CAL_017", Info,     Analytics, 1,     2,    0.0,   kReportsR3,   kNoBlocks,     "service_id"},
    {"CAL_018", Info,     Quality,   2,     2,    1.0,   kReports,     kNoBlocks,     "service_id"},
    {"CAL_020", Low,      Quality,   1,     0,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"CAL_021", Info,     Analytics, 1,     2,    1.0,   kReportsR3,   kNoBlocks,     "service_id"},
    {"CAL_022", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "service_id"},
    {"CAL_023", Medium,   Quality,   2,     2,    1.0,   kReportsR3,   kNoBlocks,     "service_id"},
    {"CAL_024", Info,     Analytics, 1,     2,    0.0,   kReports,     kNoBlocks,     "service_id"},
    {"CAL_025", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "service_id"},

    // CLD: calendar_dates.txt
    {"CLD_001", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "service_id"},
    {"CLD_002", Critical, Spec,      2,     3,    1.0,   kReportsR1,   kNoBlocks,     "service_id"},
    {"CLD_003", Critical, Spec,      1,     1,    1.0,   kReportsR1,   kBlocksCld003, kNoField},
    {"CLD_004", High,     Quality,   2,     3,    1.0,   kReports,     kNoBlocks,     "service_id"},
    {"CLD_005", Critical, Quality,   2,     3,    1.0,   kReports,     kNoBlocks,     "service_id"},
    {"CLD_006", Info,     Analytics, 1,     3,    0.0,   kReportsR3,   kNoBlocks,     "service_id"},
    {"CLD_007", Info,     Analytics, 1,     3,    1.0,   kReportsR3,   kNoBlocks,     "service_id"},

    // SHP: shapes.txt and shape geometry
    {"SHP_001", Critical, Spec,      1,     2,    1.0,   kReportsR1,   kNoBlocks,     "shape_id"},
    {"SHP_002", Critical, Spec,      1,     2,    1.0,   kReportsR1,   kBlocksShp002, "shape_id"},
    {"SHP_003", Critical, Spec,      1,     2,    1.0,   kReportsR1,   kNoBlocks,     "shape_id"},
    {"SHP_004", Critical, Spec,      2,     0,    1.0,   kReportsR1,   kBlocksShp004, "shape_id"},
    {"SHP_005", Critical, Spec,      2,     3,    1.0,   kReportsR1,   kBlocksShp005, "shape_id"},
    {"SHP_006", Low,      Quality,   2,     2,    1.0,   kReports,     kBlocksShp006, "shape_id"},
    {"SHP_008", Critical, Spec,      3,     2,    1.0,   kReportsR1,   kNoBlocks,     "shape_id"},
    {"SHP_009", Info,     Analytics, 3,     2,    1.0,   kReportsR3,   kNoBlocks,     "shape_id"},
    {"SHP_010", Low,      Quality,   1,     2,    1.0,   kReports,     kNoBlocks,     "shape_id"},
    {"SHP_012", High,     Analytics, 3,     2,    1.0,   kReportsR3,   kNoBlocks,     "shape_id"},
    {"SHP_014", Info,     Analytics, 3,     2,    1.0,   kReportsR3R4, kNoBlocks,     "shape_id"},
    {"SHP_015", Medium,   Quality,   2,     2,    1.0,   kReports,     kNoBlocks,     "shape_id"},
    {"SHP_016", High,     Quality,   2,     2,    1.0,   kReportsR4,   kNoBlocks,     "shape_id"},
    {"SHP_017", Info,     Analytics, 3,     2,    1.0,   kReportsR3R4, kNoBlocks,     "shape_id"},
    {"SHP_018", Low,      Quality,   1,     2,    1.0,   kReports,     kNoBlocks,     "shape_id"},
    {"SHP_019", Medium,   Quality,   2,     2,    1.0,   kReports,     kNoBlocks,     "shape_id"},
    {"SHP_020", Info,     Analytics, 3,     2,    1.0,   kReportsR3,   kNoBlocks,     "shape_id"},
    {"SHP_021", Low,      Spec,      1,     2,    1.0,   kReports,     kNoBlocks,     "shape_id"},
    {"SHP_022", High,     Quality,   2,     2,    1.0,   kReports,     kNoBlocks,     "stop_id"},
    {"SHP_023", Medium,   Quality,   2,     2,    1.0,   kReports,     kNoBlocks,     "shape_id"},
    {"SHP_024", Medium,   Quality,   2,     2,    1.0,   kReports,     kNoBlocks,     "stop_id"},
    {"SHP_025", Medium,   Quality,   2,     2,    1.0,   kReports,     kNoBlocks,     "trip_id"},
    {"SHP_026", Info,     Analytics, 1,     2,    1.0,   kReportsR3R4, kNoBlocks,     "shape_id"},
    {"SHP_028", High,     Spec,      2,     2,    1.0,   kReports,     kNoBlocks,     "shape_id"},
    {"SHP_029", Info,     Quality,   2,     2,    1.0,   kReports,     kNoBlocks,     "shape_id"},
    {"SHP_030", Medium,   Quality,   2,     2,    1.0,   kReports,     kNoBlocks,     "shape_id"},

    // FRQ: frequencies.txt
    {"FRQ_001", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "trip_id"},
    {"FRQ_002", Critical, Spec,      2,     3,    1.0,   kReportsR1,   kNoBlocks,     "trip_id"},
    {"FRQ_003", Critical, Spec,      2,     3,    1.0,   kReportsR1,   kNoBlocks,     "trip_id"},
    {"FRQ_004", Critical, Spec,      2,     3,    1.0,   kReportsR1,   kNoBlocks,     "trip_id"},
    {"FRQ_005", Critical, Quality,   2,     3,    1.0,   kReports,     kNoBlocks,     "trip_id"},
    {"FRQ_006", Medium,   Analytics, 2,     3,    1.0,   kReportsR3,   kNoBlocks,     "trip_id"},
    {"FRQ_007", Medium,   Spec,      1,     0,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"FRQ_008", Critical, Spec,      3,     3,    1.0,   kReportsR1,   kNoBlocks,     "trip_id"},
    {"FRQ_009", Medium,   Quality,   3,     3,    1.0,   kReports,     kNoBlocks,     "trip_id"},
    {"FRQ_010", Info,     Analytics, 1,     3,    1.0,   kReportsR3,   kNoBlocks,     "trip_id"},
    {"FRQ_011", High,     Spec,      2,     3,    1.0,   kReports,     kNoBlocks,     "trip_id"},
    {"FRQ_012", Low,      Spec,      1,     3,    1.0,   kReports,     kNoBlocks,     "trip_id"},

    // TRF: transfers.txt
    {"TRF_001", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     kNoField},
    {"TRF_002", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     kNoField},
    {"TRF_003", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kBlocksTrf003, "from_stop_id|to_stop_id"},
    {"TRF_004", High,     Spec,      2,     3,    1.0,   kReports,     kNoBlocks,     "from_stop_id|to_stop_id"},
    {"TRF_005", Critical, Spec,      2,     0,    1.0,   kReportsR1,   kNoBlocks,     kNoField},
    {"TRF_006", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kBlocksTrf006, "from_trip_id"},
    {"TRF_007", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kBlocksTrf007, "to_trip_id"},
    {"TRF_008", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "from_route_id"},
    {"TRF_009", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "to_route_id"},
    {"TRF_010", Medium,   Analytics, 2,     3,    1.0,   kReportsR3,   kNoBlocks,     "from_stop_id|to_stop_id"},
    {"TRF_011", Info,     Quality,   2,     3,    1.0,   kReports,     kNoBlocks,     "from_stop_id|to_stop_id"},
    {"TRF_012", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     kNoField},
    {"TRF_013", Critical, Quality,   2,     3,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"TRF_014", High,     Spec,      2,     3,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"TRF_015", High,     Quality,   2,     3,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"TRF_016", Critical, Spec,      2,     3,    1.0,   kReportsR1,   kNoBlocks,     kNoField},
    {"TRF_017", High,     Spec,      2,     3,    1.0,   kReports,     kBlocksTrf017, kNoField},
    {"TRF_018", Medium,   Quality,   2,     3,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"TRF_019", Medium,   Interop,   2,     0,    1.0,   kReportsR8,   kNoBlocks,     kNoField},
    {"TRF_020", Medium,   Quality,   2,     3,    1.0,   kReports,     kNoBlocks,     "from_stop_id|to_stop_id"},
    {"TRF_021", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "from_stop_id|to_stop_id"},
    {"TRF_022", High,     Spec,      2,     2,    1.0,   kReports,     kNoBlocks,     "trip_id"},
    {"TRF_023", High,     Spec,      2,     2,    1.0,   kReports,     kNoBlocks,     "trip_id"},

    // GGL: restrictions of the Google Transit consumer
    {"GGL_001", Low,      Interop,   1,     0,    1.0,   kReportsR8,   kNoBlocks,     kNoField},
    {"GGL_002", Low,      Interop,   1,     3,    1.0,   kReportsR8,   kNoBlocks,     "fare_id"},

    // FAR: fare_attributes.txt
    {"FAR_001", Critical, Spec,      1,     2,    1.0,   kReportsR1,   kBlocksFar001, "fare_id"},
    {"FAR_002", Critical, Spec,      1,     2,    1.0,   kReportsR1,   kNoBlocks,     "fare_id"},
    {"FAR_003", Critical, Spec,      1,     2,    1.0,   kReportsR1,   kNoBlocks,     "fare_id"},
    {"FAR_004", Critical, Spec,      1,     2,    1.0,   kReportsR1,   kNoBlocks,     "fare_id"},
    {"FAR_005", Critical, Spec,      1,     2,    1.0,   kReportsR1,   kNoBlocks,     "fare_id"},
    {"FAR_006", Medium,   Spec,      1,     2,    1.0,   kReports,     kNoBlocks,     "fare_id"},
    {"FAR_008", Critical, Spec,      1,     2,    1.0,   kReportsR1,   kNoBlocks,     "fare_id"},
    {"FAR_010", Medium,   Quality,   2,     0,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"FAR_011", Critical, Spec,      1,     2,    1.0,   kReportsR1,   kNoBlocks,     "fare_id"},
    {"FAR_012", Critical, Spec,      1,     2,    1.0,   kReportsR1,   kNoBlocks,     "fare_id"},
    {"FAR_013", Info,     Quality,   1,     1,    1.0,   kReports,     kNoBlocks,     kNoField},

    // FRL: fare_rules.txt
    {"FRL_001", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "fare_id"},
    {"FRL_002", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "route_id"},
    {"FRL_003", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "fare_id"},
    {"FRL_004", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "fare_id"},
    {"FRL_005", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "fare_id"},
    {"FRL_006", Info,     Quality,   1,     0,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"FRL_007", Medium,   Quality,   3,     3,    1.0,   kReports,     kNoBlocks,     "fare_id"},
    {"FRL_008", Info,     Quality,   3,     0,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"FRL_009", Medium,   Quality,   3,     0,    1.0,   kReports,     kNoBlocks,     kNoField},

    // RCT: rider_categories.txt
    {"RCT_001", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "rider_category_id"},
    {"RCT_002", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "rider_category_id"},
    {"RCT_003", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "rider_category_id"},
    {"RCT_004", Medium,   Quality,   1,     3,    1.0,   kReports,     kNoBlocks,     "rider_category_id"},
    {"RCT_005", Medium,   Quality,   1,     3,    1.0,   kReports,     kNoBlocks,     "rider_category_id"},
    {"RCT_006", Medium,   Spec,      2,     2,    1.0,   kReports,     kNoBlocks,     "fare_product_id"},
    {"RCT_007", Low,      Spec,      1,     2,    1.0,   kReports,     kNoBlocks,     "rider_category_id"},
    {"RCT_008", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "rider_category_id"},

    // FMD: fare_media.txt
    {"FMD_001", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "fare_media_id"},
    {"FMD_002", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "fare_media_id"},
    {"FMD_003", Low,      Quality,   1,     3,    1.0,   kReports,     kNoBlocks,     "fare_media_id"},
    {"FMD_004", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "fare_media_id"},

    // FPD: fare_products.txt
    {"FPD_001", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "fare_product_id|rider_category_id|fare_media_id"},
    {"FPD_002", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "fare_product_id"},
    {"FPD_003", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "fare_product_id"},
    {"FPD_004", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "fare_product_id"},
    {"FPD_005", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "fare_product_id"},
    {"FPD_007", Low,      Spec,      1,     1,    1.0,   kReports,     kNoBlocks,     kNoField},

    // FLG: fare_leg_rules.txt
    {"FLG_001", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "leg_group_id"},
    {"FLG_002", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "leg_group_id"},
    {"FLG_003", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "leg_group_id"},
    {"FLG_004", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "leg_group_id"},
    {"FLG_005", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "leg_group_id"},
    {"FLG_006", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "leg_group_id"},
    {"FLG_007", Medium,   Spec,      1,     3,    1.0,   kReports,     kNoBlocks,     "leg_group_id"},
    {"FLG_008", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "leg_group_id"},

    // FLJ: fare_leg_join_rules.txt
    {"FLJ_001", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "from_network_id"},
    {"FLJ_002", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "to_network_id"},
    {"FLJ_003", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "from_stop_id"},
    {"FLJ_004", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "to_stop_id"},

    // FTR: fare_transfer_rules.txt
    {"FTR_001", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "from_leg_group_id"},
    {"FTR_002", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "from_leg_group_id"},
    {"FTR_003", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "to_leg_group_id"},
    {"FTR_004", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "from_leg_group_id"},
    {"FTR_005", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "from_leg_group_id"},
    {"FTR_006", Medium,   Spec,      1,     3,    1.0,   kReports,     kNoBlocks,     "from_leg_group_id"},
    {"FTR_007", Medium,   Spec,      1,     3,    1.0,   kReports,     kNoBlocks,     "from_leg_group_id"},
    {"FTR_008", Medium,   Spec,      1,     3,    1.0,   kReports,     kNoBlocks,     "from_leg_group_id"},
    {"FTR_009", Medium,   Spec,      1,     3,    1.0,   kReports,     kNoBlocks,     "from_leg_group_id"},
    {"FTR_010", Medium,   Spec,      1,     3,    1.0,   kReports,     kNoBlocks,     "from_leg_group_id"},
    {"FTR_011", Medium,   Spec,      1,     3,    1.0,   kReports,     kNoBlocks,     "from_leg_group_id"},

    // ARS: areas.txt
    {"ARS_001", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kBlocksArs001, "area_id"},
    {"ARS_002", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "area_id"},

    // SAR: stop_areas.txt
    {"SAR_001", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "area_id"},
    {"SAR_002", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "stop_id"},
    {"SAR_003", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "area_id"},
    {"SAR_004", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "stop_id"},

    // NET: networks.txt and route_networks.txt
    {"NET_001", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "network_id"},
    {"NET_002", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "route_id"},
    {"NET_003", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "route_id"},
    {"NET_004", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "network_id"},

    // TFR: timeframes.txt
    {"TFR_001", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "timeframe_group_id"},
    {"TFR_002", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "timeframe_group_id"},
    {"TFR_003", High,     Spec,      1,     3,    1.0,   kReports,     kNoBlocks,     "timeframe_group_id"},
    {"TFR_004", Medium,   Quality,   1,     3,    1.0,   kReports,     kNoBlocks,     "timeframe_group_id"},
    {"TFR_005", Medium,   Spec,      1,     3,    1.0,   kReports,     kNoBlocks,     "timeframe_group_id"},
    {"TFR_006", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "timeframe_group_id"},
    {"TFR_007", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "timeframe_group_id"},
    {"TFR_008", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "timeframe_group_id"},

    // PTH: pathways.txt and stations
    {"PTH_001", Critical, Spec,      1,     2,    1.0,   kReportsR1,   kNoBlocks,     "pathway_id"},
    {"PTH_002", Critical, Spec,      1,     2,    1.0,   kReportsR1,   kBlocksPth002, "pathway_id"},
    {"PTH_003", Critical, Spec,      1,     2,    1.0,   kReportsR1,   kBlocksPth003, "pathway_id"},
    {"PTH_004", Critical, Spec,      1,     2,    1.0,   kReportsR1,   kBlocksPth004, "pathway_id"},
    {"PTH_005", Critical, Spec,      1,     2,    1.0,   kReportsR1,   kBlocksPth005, "pathway_id"},
    {"PTH_006", Medium,   Spec,      1,     2,    1.0,   kReports,     kNoBlocks,     "pathway_id"},
    {"PTH_007", Medium,   Spec,      1,     2,    1.0,   kReports,     kNoBlocks,     "pathway_id"},
    {"PTH_008", Low,      Quality,   2,     0,    0.0,   kReports,     kNoBlocks,     kNoField},
    {"PTH_009", Low,      Quality,   2,     0,    0.0,   kReports,     kNoBlocks,     kNoField},
    {"PTH_010", Low,      Spec,      1,     2,    1.0,   kReports,     kNoBlocks,     "pathway_id"},
    {"PTH_011", High,     Quality,   3,     2,    1.0,   kReports,     kNoBlocks,     "pathway_id"},
    {"PTH_012", High,     Spec,      3,     2,    1.0,   kReportsR7,   kBlocksPth012, "stop_id"},
    {"PTH_013", Info,     Analytics, 3,     2,    1.0,   kReportsR3R7, kNoBlocks,     "stop_id"},
    {"PTH_014", Critical, Quality,   1,     2,    1.0,   kReports,     kNoBlocks,     "pathway_id"},
    {"PTH_015", Medium,   Analytics, 2,     2,    1.0,   kReportsR3,   kNoBlocks,     "pathway_id"},
    {"PTH_016", High,     Spec,      3,     2,    1.0,   kReports,     kNoBlocks,     "pathway_id"},
    {"PTH_017", Medium,   Spec,      2,     2,    1.0,   kReports,     kNoBlocks,     "pathway_id"},
    {"PTH_018", Low,      Quality,   1,     2,    1.0,   kReports,     kNoBlocks,     "pathway_id"},
    {"PTH_019", Medium,   Quality,   2,     2,    1.0,   kReports,     kNoBlocks,     "stop_id"},
    {"PTH_020", Critical, Spec,      1,     2,    1.0,   kReportsR1,   kNoBlocks,     "pathway_id"},
    {"PTH_021", Critical, Spec,      1,     2,    1.0,   kReportsR1,   kNoBlocks,     "pathway_id"},
    {"PTH_022", Critical, Spec,      1,     2,    1.0,   kReportsR1,   kNoBlocks,     "pathway_id"},
    {"PTH_023", Critical, Spec,      1,     2,    1.0,   kReportsR1,   kNoBlocks,     "pathway_id"},
    {"PTH_024", Critical, Spec,      1,     2,    1.0,   kReportsR1,   kNoBlocks,     "pathway_id"},
    {"PTH_025", Low,      Quality,   1,     0,    0.0,   kReports,     kNoBlocks,     kNoField},
    {"PTH_026", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "pathway_id"},
    {"PTH_027", Medium,   Spec,      1,     2,    1.0,   kReports,     kNoBlocks,     "pathway_id"},
    {"PTH_028", Low,      Quality,   1,     2,    1.0,   kReports,     kNoBlocks,     "pathway_id"},
    {"PTH_029", Low,      Quality,   1,     0,    0.0,   kReports,     kNoBlocks,     kNoField},
    {"PTH_030", Low,      Spec,      1,     3,    1.0,   kReports,     kNoBlocks,     "pathway_id"},
    {"PTH_031", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "pathway_id"},

    // LVL: levels.txt
    {"LVL_001", Critical, Spec,      1,     2,    1.0,   kReportsR1,   kNoBlocks,     "level_id"},
    {"LVL_002", Critical, Spec,      1,     2,    1.0,   kReportsR1,   kNoBlocks,     "level_id"},
    {"LVL_003", Low,      Quality,   1,     2,    1.0,   kReports,     kNoBlocks,     "level_id"},
    {"LVL_004", Low,      Quality,   1,     2,    1.0,   kReports,     kNoBlocks,     "level_id"},
    {"LVL_005", Medium,   Quality,   1,     2,    1.0,   kReports,     kNoBlocks,     "level_id"},
    {"LVL_006", Medium,   Quality,   2,     2,    1.0,   kReports,     kNoBlocks,     "stop_id"},
    {"LVL_007", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "level_id"},
    {"LVL_008", Critical, Spec,      1,     2,    1.0,   kReportsR1,   kNoBlocks,     "level_id"},

    // FIN: feed_info.txt
    {"FIN_001", Critical, Spec,      1,     0,    1.0,   kReportsR1,   kNoBlocks,     kNoField},
    {"FIN_002", Critical, Spec,      1,     0,    1.0,   kReportsR1,   kNoBlocks,     kNoField},
    {"FIN_003", Critical, Spec,      1,     0,    1.0,   kReportsR1,   kBlocksFin003, kNoField},
    {"FIN_004", Medium,   Spec,      1,     0,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"FIN_005", Medium,   Spec,      1,     0,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"FIN_006", High,     Spec,      2,     0,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"FIN_007", Low,      Quality,   1,     0,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"FIN_008", Low,      Spec,      1,     0,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"FIN_009", Low,      Spec,      1,     0,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"FIN_010", High,     Analytics, 2,     0,    1.0,   kReportsR3,   kNoBlocks,     kNoField},
    {"FIN_012", Low,      Spec,      1,     0,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"FIN_013", Info,     Quality,   1,     0,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"FIN_014", Low,      Quality,   1,     0,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"FIN_015", Medium,   Quality,   1,     1,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"FIN_016", Low,      Quality,   1,     0,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"FIN_017", Info,     Quality,   1,     0,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"FIN_018", Low,      Quality,   1,     0,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"FIN_019", Low,      Quality,   1,     0,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"FIN_020", Medium,   Quality,   1,     0,    1.0,   kReports,     kNoBlocks,     kNoField},

    // TRN: translations.txt
    {"TRN_001", Critical, Spec,      1,     0,    1.0,   kReportsR1,   kNoBlocks,     kNoField},
    {"TRN_002", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     kNoField},
    {"TRN_003", Medium,   Spec,      1,     3,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"TRN_004", High,     Spec,      1,     3,    1.0,   kReports,     kNoBlocks,     "record_id"},
    {"TRN_005", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "record_id"},
    {"TRN_006", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "record_id"},
    {"TRN_007", Low,      Quality,   1,     3,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"TRN_008", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     kNoField},
    {"TRN_009", High,     Spec,      1,     3,    1.0,   kReports,     kNoBlocks,     "record_id"},
    {"TRN_010", High,     Spec,      1,     3,    1.0,   kReports,     kNoBlocks,     "record_id"},
    {"TRN_011", High,     Spec,      1,     3,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"TRN_013", High,     Spec,      1,     3,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"TRN_014", High,     Spec,      1,     3,    1.0,   kReports,     kNoBlocks,     "record_id"},
    {"TRN_015", High,     Spec,      1,     3,    1.0,   kReports,     kNoBlocks,     "record_id"},
    {"TRN_016", Medium,   Spec,      1,     0,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"TRN_017", Medium,   Spec,      1,     3,    1.0,   kReports,     kNoBlocks,     "record_id"},

    // ATR: attributions.txt
    {"ATR_001", High,     Quality,   1,     1,    0.0,   kReports,     kNoBlocks,     "attribution_id"},
    {"ATR_002", Critical, Spec,      1,     2,    1.0,   kReportsR1,   kNoBlocks,     "attribution_id"},
    {"ATR_003", High,     Spec,      1,     1,    1.0,   kReports,     kNoBlocks,     "attribution_id"},
    {"ATR_004", Critical, Spec,      1,     2,    1.0,   kReportsR1,   kNoBlocks,     "attribution_id"},
    {"ATR_005", Critical, Spec,      1,     2,    1.0,   kReportsR1,   kNoBlocks,     "attribution_id"},
    {"ATR_006", Critical, Spec,      1,     2,    1.0,   kReportsR1,   kNoBlocks,     "attribution_id"},
    {"ATR_007", Critical, Spec,      1,     2,    1.0,   kReportsR1,   kNoBlocks,     "attribution_id"},
    {"ATR_008", Low,      Spec,      1,     2,    1.0,   kReports,     kNoBlocks,     "attribution_id"},
    {"ATR_009", High,     Spec,      1,     1,    1.0,   kReports,     kNoBlocks,     "attribution_id"},
    {"ATR_010", Low,      Spec,      1,     3,    1.0,   kReports,     kNoBlocks,     "attribution_id"},
    {"ATR_011", Low,      Spec,      1,     3,    1.0,   kReports,     kNoBlocks,     "attribution_id"},
    {"ATR_012", Low,      Spec,      1,     3,    1.0,   kReports,     kNoBlocks,     "attribution_id"},

    // XFL: cross-file consistency
    {"XFL_002", High,     Interop,   1,     2,    1.0,   kReportsR8,   kNoBlocks,     "trip_id"},
    {"XFL_006", Medium,   Analytics, 2,     2,    1.0,   kReportsR3,   kNoBlocks,     "service_id"},
    {"XFL_012", High,     Quality,   2,     2,    1.0,   kReports,     kNoBlocks,     "route_id"},
    {"XFL_013", High,     Quality,   2,     2,    1.0,   kReports,     kBlocksXfl013, "shape_id"},
    {"XFL_014", Medium,   Quality,   1,     0,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"XFL_015", Critical, Spec,      1,     0,    1.0,   kReportsR1,   kNoBlocks,     kNoField},
    {"XFL_016", High,     Spec,      1,     0,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"XFL_019", Medium,   Spec,      2,     0,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"XFL_020", Critical, Spec,      2,     3,    1.0,   kReportsR1,   kNoBlocks,     kNoField},
    {"XFL_021", High,     Interop,   2,     3,    1.0,   kReportsR8,   kNoBlocks,     kNoField},
    {"XFL_022", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "location_group_id"},
    {"XFL_023", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "stop_id"},
    {"XFL_024", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "location_group_id"},
    {"XFL_025", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "location_id"},
    {"XFL_027", Info,     Interop,   2,     2,    0.0,   kReportsR8,   kNoBlocks,     "route_id"},
    {"XFL_028", Info,     Quality,   1,     0,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"XFL_029", Info,     Quality,   1,     0,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"XFL_030", Info,     Quality,   1,     0,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"XFL_031", Critical, Spec,      2,     3,    1.0,   kReportsR1,   kNoBlocks,     "location_group_id"},
    {"XFL_032", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "location_group_id"},
    {"XFL_033", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "location_group_id"},
    {"XFL_034", Critical, Spec,      1,     3,    1.0,   kReportsR1,   kNoBlocks,     "stop_id"},

    // OPR: operations analytics
    {"OPR_001", Medium,   Analytics, 3,     2,    1.0,   kReportsR3,   kNoBlocks,     "route_id"},
    {"OPR_003", Low,      Analytics, 2,     2,    1.0,   kReportsR3,   kNoBlocks,     "route_id"},
    {"OPR_004", Info,     Analytics, 1,     2,    1.0,   kReportsR3,   kNoBlocks,     "route_id"},
    {"OPR_005", Info,     Analytics, 2,     2,    1.0,   kReportsR3,   kNoBlocks,     "route_id"},
    {"OPR_006", High,     Analytics, 3,     2,    1.0,   kReportsR3,   kNoBlocks,     "trip_id"},
    {"OPR_007", Info,     Analytics, 3,     2,    0.0,   kReportsR3,   kNoBlocks,     "trip_id"},
    {"OPR_008", Info,     Analytics, 3,     2,    0.0,   kReportsR3,   kNoBlocks,     "trip_id"},
    {"OPR_009", Info,     Analytics, 2,     2,    1.0,   kReportsR3,   kNoBlocks,     "route_id"},
    {"OPR_010", Medium,   Analytics, 2,     2,    1.0,   kReportsR3,   kNoBlocks,     "route_id"},
    {"OPR_011", High,     Analytics, 2,     2,    1.0,   kReportsR3,   kNoBlocks,     "service_id"},
    {"OPR_012", Medium,   Analytics, 2,     2,    1.0,   kReportsR3,   kNoBlocks,     "service_id"},
    {"OPR_013", Info,     Analytics, 2,     2,    1.0,   kReportsR3,   kNoBlocks,     "route_id"},
    {"OPR_014", Medium,   Analytics, 2,     0,    1.0,   kReportsR3,   kNoBlocks,     kNoField},
    {"OPR_015", Info,     Analytics, 1,     2,    1.0,   kReportsR3,   kNoBlocks,     "route_id"},
    {"OPR_016", Info,     Analytics, 1,     0,    1.0,   kReportsR3,   kNoBlocks,     kNoField},
    {"OPR_017", Medium,   Analytics, 2,     2,    1.0,   kReportsR3,   kNoBlocks,     "trip_id"},
    {"OPR_019", Info,     Analytics, 2,     2,    1.0,   kReportsR3,   kNoBlocks,     "route_id"},
    {"OPR_020", Low,      Analytics, 2,     2,    1.0,   kReportsR3,   kNoBlocks,     "route_id"},
    {"OPR_021", High,     Analytics, 3,     2,    1.0,   kReportsR3,   kNoBlocks,     "route_id"},
    {"OPR_022", High,     Analytics, 3,     2,    1.0,   kReportsR3,   kNoBlocks,     "route_id"},
    {"OPR_023", Medium,   Analytics, 3,     2,    1.0,   kReportsR3,   kNoBlocks,     "route_id"},
    {"OPR_024", Info,     Analytics, 1,     2,    1.0,   kReportsR3,   kNoBlocks,     "route_id"},
    {"OPR_025", High,     Analytics, 2,     0,    1.0,   kReportsR3,   kNoBlocks,     kNoField},

    // GEO: geography
    {"GEO_002", High,     Analytics, 2,     2,    1.0,   kReportsR3R4, kNoBlocks,     "stop_id"},
    {"GEO_006", High,     Analytics, 3,     2,    1.0,   kReportsR3R4, kNoBlocks,     "shape_id"},
    {"GEO_007", High,     Analytics, 3,     2,    1.0,   kReportsR3R4, kNoBlocks,     "shape_id"},
    {"GEO_009", High,     Quality,   3,     2,    0.0,   kReportsR4,   kNoBlocks,     "stop_id"},
    {"GEO_012", Medium,   Analytics, 2,     2,    1.0,   kReportsR3R4, kNoBlocks,     "stop_id"},
    {"GEO_013", Info,     Analytics, 2,     0,    1.0,   kReportsR3R4, kNoBlocks,     kNoField},
    {"GEO_014", Info,     Analytics, 1,     0,    1.0,   kReportsR3R4, kNoBlocks,     kNoField},
    {"GEO_015", Medium,   Quality,   1,     2,    1.0,   kReports,     kNoBlocks,     "stop_id"},
    {"GEO_016", High,     Quality,   1,     2,    1.0,   kReportsR3R4, kNoBlocks,     "stop_id"},
    {"GEO_017", High,     Quality,   1,     2,    1.0,   kReportsR3R4, kNoBlocks,     "shape_id"},
    {"GEO_018", High,     Analytics, 2,     0,    1.0,   kReportsR3R4, kNoBlocks,     kNoField},
    {"GEO_019", Medium,   Quality,   1,     2,    1.0,   kReports,     kNoBlocks,     "stop_id"},
    {"GEO_020", High,     Quality,   1,     2,    1.0,   kReportsR3R4, kNoBlocks,     "shape_id"},
    {"GEO_021", High,     Analytics, 2,     0,    1.0,   kReportsR3R4, kNoBlocks,     kNoField},
    {"GEO_022", High,     Quality,   1,     2,    1.0,   kReportsR3R4, kNoBlocks,     "stop_id"},

    // DQ: feed-level data quality
    {"DQ_003",  Info,     Quality,   1,     2,    1.0,   kReports,     kNoBlocks,     "route_id"},
    {"DQ_004",  Info,     Quality,   1,     2,    1.0,   kReports,     kNoBlocks,     "route_id"},
    {"DQ_005",  High,     Quality,   2,     0,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"DQ_005b", High,     Quality,   2,     0,    1.0,   kReports,     kBlocksDq005b, kNoField},
    {"DQ_005c", High,     Quality,   2,     0,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"DQ_006",  High,     Quality,   2,     0,    0.0,   kReports,     kNoBlocks,     kNoField},
    {"DQ_009",  Info,     Quality,   1,     0,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"DQ_010",  Info,     Quality,   1,     2,    1.0,   kReports,     kNoBlocks,     "agency_id"},
    {"DQ_011",  Low,      Quality,   1,     0,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"DQ_012",  Low,      Quality,   1,     0,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"DQ_013",  Info,     Analytics, 1,     0,    0.0,   kReportsR3,   kNoBlocks,     kNoField},
    {"DQ_016",  Medium,   Quality,   1,     1,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"DQ_017",  Info,     Quality,   1,     0,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"DQ_018",  Medium,   Quality,   1,     2,    1.0,   kReports,     kNoBlocks,     "stop_id"},
    {"DQ_019",  Medium,   Quality,   1,     4,    1.0,   kReports,     kNoBlocks,     "file"},
    {"DQ_020",  Low,      Quality,   1,     4,    1.0,   kReports,     kNoBlocks,     "file"},
    {"DQ_021",  High,     Spec,      1,     1,    1.0,   kReportsR1,   kNoBlocks,     kNoField},
    {"DQ_022",  High,     Quality,   2,     0,    1.0,   kReports,     kNoBlocks,     kNoField},

    // VAT: network and timetable pattern analytics
    {"VAT_001", Medium,   Analytics, 3,     2,    1.0,   kReportsR3,   kNoBlocks,     "route_id"},
    {"VAT_002", Info,     Analytics, 3,     2,    1.0,   kReportsR3,   kNoBlocks,     "stop_id"},
    {"VAT_003", Low,      Analytics, 3,     2,    1.0,   kReportsR3,   kNoBlocks,     "trip_id"},
    {"VAT_005", Medium,   Analytics, 3,     0,    1.0,   kReportsR3,   kNoBlocks,     kNoField},
    {"VAT_006", Info,     Analytics, 2,     2,    1.0,   kReportsR3,   kNoBlocks,     "route_id"},
    {"VAT_007", Info,     Analytics, 3,     2,    1.0,   kReportsR3,   kNoBlocks,     "stop_id"},
    {"VAT_008", Info,     Analytics, 2,     2,    1.0,   kReportsR3R4, kNoBlocks,     "shape_id"},

    // JPN: the GTFS-JP profile
    {"JPN_001", Medium,   Quality,   2,     2,    1.0,   kReports,     kNoBlocks,     "stop_id"},
    {"JPN_002", High,     Interop,   1,     2,    1.0,   kReportsR8,   kNoBlocks,     "trip_id"},
    {"JPN_003", High,     Interop,   1,     2,    1.0,   kReportsR8,   kNoBlocks,     "agency_id"},
    {"JPN_004", High,     Interop,   2,     0,    1.0,   kReportsR8,   kNoBlocks,     kNoField},
    {"JPN_005", High,     Interop,   1,     2,    1.0,   kReportsR8,   kNoBlocks,     "office_id"},
    {"JPN_006", Medium,   Quality,   2,     0,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"JPN_007", Medium,   Quality,   2,     0,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"JPN_008", Medium,   Quality,   2,     4,    1.0,   kReports,     kNoBlocks,     "route_id"},
    {"JPN_009", Medium,   Quality,   2,     2,    1.0,   kReports,     kNoBlocks,     "trip_id"},
    {"JPN_010", Medium,   Quality,   2,     2,    1.0,   kReports,     kNoBlocks,     "agency_id"},
    {"JPN_011", High,     Interop,   1,     1,    1.0,   kReportsR8,   kNoBlocks,     kNoField},
    {"JPN_012", High,     Interop,   1,     2,    1.0,   kReportsR8,   kNoBlocks,     "agency_id"},
    {"JPN_013", Medium,   Quality,   1,     2,    1.0,   kReports,     kNoBlocks,     "agency_id"},
    {"JPN_014", High,     Interop,   1,     2,    1.0,   kReportsR8,   kNoBlocks,     "office_id"},
    {"JPN_015", High,     Interop,   1,     2,    1.0,   kReportsR8,   kNoBlocks,     "route_id"},
    {"JPN_016", Medium,   Quality,   1,     3,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"JPN_017", High,     Interop,   1,     2,    1.0,   kReportsR8,   kNoBlocks,     "jp_pattern_id"},
    {"JPN_018", High,     Interop,   1,     2,    1.0,   kReportsR8,   kNoBlocks,     "trip_id"},
    {"JPN_019", Medium,   Interop,   1,     2,    1.0,   kReportsR8,   kNoBlocks,     "record_id"},
    {"JPN_020", Medium,   Quality,   1,     2,    1.0,   kReports,     kNoBlocks,     "office_id"},
    {"JPN_021", Medium,   Quality,   2,     2,    1.0,   kReports,     kNoBlocks,     "record_id"},
    {"JPN_022", Medium,   Interop,   1,     4,    1.0,   kReportsR8,   kNoBlocks,     kNoField},
    {"JPN_023", High,     Interop,   1,     4,    1.0,   kReportsR8,   kNoBlocks,     kNoField},
    {"JPN_024", High,     Interop,   1,     4,    1.0,   kReportsR8,   kNoBlocks,     "agency_id"},
    {"JPN_025", High,     Interop,   1,     4,    1.0,   kReportsR8,   kNoBlocks,     "agency_id"},
    {"JPN_026", High,     Interop,   1,     4,    1.0,   kReportsR8,   kNoBlocks,     "fare_id"},
    {"JPN_027", High,     Interop,   1,     4,    1.0,   kReportsR8,   kNoBlocks,     "route_id"},
    {"JPN_028", Medium,   Quality,   2,     4,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"JPN_029", Low,      Quality,   1,     4,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"JPN_030", Medium,   Quality,   2,     4,    1.0,   kReports,     kNoBlocks,     kNoField},
    {"JPN_031", High,     Interop,   2,     2,    1.0,   kReportsR8,   kNoBlocks,     "stop_id"},
    {"JPN_032", Medium,   Interop,   1,     2,    1.0,   kReportsR8,   kNoBlocks,     "agency_id"},
    {"JPN_033", Medium,   Interop,   1,     4,    1.0,   kReportsR8,   kNoBlocks,     kNoField},
};
// clang-format on
static_assert(std::size(kRuleRows) == kRuleCount);

// Copies each row field into the RuleMeta member of the same name and adds the title. The spans
// and views point at constexpr arrays and string literals, so the result shares storage with the
// table rather than owning any.
RuleMeta with_title(const RuleRow& row) {
  // Starts from RuleMeta's defaults; every one of them is overwritten below.
  RuleMeta meta;
  // Copied as it stands, so kNoField stays an empty optional and a joined "a|b" name stays one
  // string.
  meta.attribution_field = row.attribution_field;
  // The view refers to the literal in kRuleRows, which lives for the whole program; the registry's
  // index keys are these views.
  meta.code = row.code;
  // An empty span for kNoBlocks rows, otherwise a view of the row's kBlocks array in its written
  // order.
  meta.blocks = row.blocks;
  meta.report_ids = row.report_ids;
  // The only value not taken from the row; it comes from rule_title for the same code, so the
  // titles are edited apart from this table.
  meta.title = rule_title(row.code);
  // Overwrites the 1.0 default even when the row's weight is also 1.0, so a zero-weight row keeps
  // 0.0.
  meta.weight = row.weight;
  meta.base_effort = row.base_effort;
  meta.severity = row.severity;
  // Copied without a range check; the table holds values 0 to 4.
  meta.dedup_mode = row.dedup_mode;
  meta.rule_class = row.rule_class;
  return meta;
}

}  // namespace

// Returns a view of one function-local array. The language runs its initializer exactly once even
// when threads call concurrently. The registry's index keeps pointers into the array, which stay
// valid because it is never moved or rebuilt.
std::span<const RuleMeta> all_rules() {
  // Built once, on first use, and never changed afterwards.
  static const std::array<RuleMeta, kRuleCount> rules = [] {
    // Default-constructed entries, each replaced in the loop below.
    std::array<RuleMeta, kRuleCount> built;
    // i stays below kRuleCount, which the static_assert ties to the size of kRuleRows, so the read
    // never runs past the table.
    for (std::size_t i = 0; i < kRuleCount; ++i) built[i] = with_title(kRuleRows[i]);
    return built;
  }();
  // Converts to a read-only span of all kRuleCount entries, in row order.
  return rules;
}

}  // namespace gtfs_rules::registry
