/*
 * Builds the table of F data sets that tests can compare with: for each listed number, the
 * parameter names its values are kept under and the defaults expected there. Small helpers make
 * one entry each, by the naming rule, from listed names or from array elements, and build puts the
 * entries together in ascending number. The accessors return references to static lists that are
 * filled on first use and constant afterwards. Derived parameters and unhandled numbers have lists
 * of their own, so adding a data set can mean a change in more than one place.
 */
#include "tests/support/f_data_sets_expected.h"

#include <initializer_list>
#include <string>

namespace {

// Value 1 of "F n" is Fn, value k is Fn_k.
FDataSetExpect byRule(int n, std::initializer_list<double> defaults) {
    // The entry starts without parameters and gains one for each default, so the length of the
    // list alone decides how many values the data set is expected to have.
    FDataSetExpect d{n, {}};
    int k = 1;
    for (double def : defaults) {
        std::string name = "F" + std::to_string(n);
        // The first value carries no suffix and the second gets _2: byRule(4, {0.5, 50, 0.01})
        // yields F4, F4_2 and F4_3. There is no F4_1.
        if (k > 1) name += "_" + std::to_string(k);
        d.params.push_back({name, def});
        ++k;
    }
    return d;
}

// Parameters that carry names of their own, in value order.
FDataSetExpect named(int n, std::initializer_list<NamedValue> params) { return {n, params}; }

// Elements base[from] .. base[to] of an array parameter.
void addElements(std::vector<NamedValue>& out, const std::string& base, int from, int to, double def) {
    // Both ends are included, so 0 to 5 makes six entries, and from greater than to makes none.
    // Entries are appended, which lets a caller put scalars or a second array into the same list.
    for (int i = from; i <= to; ++i) out.push_back({base + "[" + std::to_string(i) + "]", def});
}

// Covers a data set that is one array with a single default throughout; mixed cases call
// addElements on an entry they have begun themselves.
FDataSetExpect elements(int n, const std::string& base, int from, int to, double def) {
    FDataSetExpect d{n, {}};
    addElements(d.params, base, from, to, def);
    return d;
}

// The order of the calls is the order of the table, and within an entry the order of the
// parameters is that of the values on the data-set line. Where two data sets name the same
// parameter, both entries have to give the same default, since there is only one variable behind
// the name.
std::vector<FDataSetExpect> build() {
    std::vector<FDataSetExpect> t;
    auto add = [&t](FDataSetExpect d) { t.push_back(std::move(d)); };

    // Every default is held as a double, so a letter is stored as its character code: 'N' is 78 in
    // ASCII. Integer defaults of this table are small enough to be held exactly.
    add(byRule(1, {'N'}));                      // " %c"
    // An empty list keeps the number among the handled ones while giving no default to compare; F
    // 7 and F 337 are entered the same way.
    add({2, {}});                               // run-choice letters
    add(byRule(3, {1e-6}));                     // "%lf"
    add(byRule(4, {0.5, 50, 0.01}));            // "%lf %d %lf"
    // The default is the value after conversion, not the angle as typed: 1.0 is the sine of 90
    // degrees.
    add(byRule(5, {1.0}));                      // sine of the angle
    add(byRule(6, {0.015, 1.5, 0.3}));          // "%lf %lf %lf"
    add({7, {}});                               // run-option letters
    add(byRule(8, {0.1}));
    add(byRule(9, {1}));
    add(byRule(10, {'R'}));                     // " %c"
    add(byRule(11, {2.65, -0.047}));
    add(byRule(12, {1}));
    add(byRule(13, {0}));
    add(byRule(14, {0}));
    add(byRule(15, {0}));                       // "%d"
    add(byRule(16, {-2}));                      // "%lf"
    add(byRule(17, {1e-20}));
    add(byRule(18, {0}));
    add(byRule(19, {0}));
    // The naming rule would give F20 here, so a parameter with a name of its own has to be listed
    // through named.
    add(named(20, {{"RunRepeats", 1}}));
    add(byRule(21, {1}));
    // F 25 lists these two parameters again, so a default changed here has to change there as
    // well.
    add(named(22, {{"F22", 0.35}, {"F22_2", 2}}));
    add(byRule(23, {0, 0}));
    add(named(24, {{"TurbulenceModel", 0}}));
    // The first two values land in the parameters of F 22. The others are numbered by their
    // position on the line, which is why the first name of its own is F25_3.
    add(named(25, {{"F22", 0.35}, {"F22_2", 2}, {"F25_3", 0.5}, {"F25_4", 0.8}, {"F25_5", 5}}));
    add(byRule(26, {0.5}));
    add(byRule(27, {0}));
    add(byRule(28, {1, 2, 0, 1}));              // "%d %d %d %lf"
    // Six entries, F30[0] to F30[5]; most other arrays in this table start at 1.
    add(elements(30, "F30", 0, 5, 0));
    add(byRule(31, {0.8, 0.8}));
    add(byRule(32, {0}));
    // Value 1 is the parameter of F 17 with the same 1e-20, and only the second value belongs to F
    // 33 itself.
    add(named(33, {{"F17", 1e-20}, {"F33_2", 1}}));
    add(byRule(34, {0}));
    add(byRule(35, {0.5}));
    add(byRule(36, {0}));
    add(named(37, {{"FlagTSC", 0}}));
    add(byRule(38, {1e12}));
    add(byRule(39, {1}));
    add(byRule(40, {0}));
    add(byRule(41, {0}));
    add(byRule(42, {0}));
    add(named(47, {{"F47", 0.05}, {"F47_2", 1e10}}));
    add(byRule(48, {0}));
    add(byRule(50, {0}));
    add(byRule(51, {0}));
    add(byRule(52, {0, 0, 0}));
    add(byRule(53, {100, 100, 1, 1}));
    add(byRule(54, {0.002}));
    add(named(56, {{"F56", 0}, {"F56_2", 1}}));
    // Two of these ten are named again further down: the fourth, F58_4 with 1, by F 227 and the
    // sixth, F58_6 with 2, by F 469. Inserting a default in the middle would shift the names of
    // all that follow it.
    add(byRule(58, {1, 0, 0, 1, 0.02, 2, 2, 0, 1, 0}));
    add(byRule(60, {0, 0}));
    add(byRule(61, {0}));
    add(byRule(62, {0}));
    add(byRule(63, {0}));
    add(byRule(64, {11}));
    // The first three values have names of their own, and the rule resumes with the suffix 4
    // because suffixes count positions, not the parameters that follow the rule.
    add(named(65, {{"MaxCeller", 50000}, {"MaxFlater", 80000}, {"MaxPoints", 50000}, {"F65_4", 10000},
                   {"F65_5", 1000}}));
    add(byRule(66, {0}));
    add(byRule(67, {0}));
    add(named(68, {{"Hydrostatic", 0}}));
    add(byRule(69, {0, 0, 0, 0, 0, 0, 0}));
    add(byRule(70, {0}));
    add(byRule(71, {0}));
    add(byRule(72, {0.001}));
    add(byRule(73, {0}));
    add(byRule(74, {0}));
    add(byRule(75, {0}));
    add(byRule(76, {1, 1, 0}));
    add(byRule(77, {1, 1}));
    add(byRule(78, {0, 0.6}));                  // "%d %lf"
    add(byRule(79, {0, 1}));
    // Value 1 is the parameter of F 51, so the two data sets overwrite each other and share the
    // default 0.
    add(named(80, {{"F51", 0}, {"F80_2", 0}}));
    add(named(81, {{"MaxTimeiSteps", 200}}));
    add(byRule(82, {-0.5, 10, -1.5, 3.33, 1e-6}));
    add(byRule(83, {0.053, 2.1, 0.3, 1.5}));
    add(byRule(84, {0}));
    add(byRule(85, {0}));
    add(byRule(86, {0.001}));
    add(byRule(87, {0.6}));
    add(byRule(88, {1000}));
    add(byRule(89, {0.5}));
    add(byRule(90, {0}));
    add(named(91, {{"iPres", 0}, {"jPres", 0}}));
    add(byRule(92, {0}));
    add(byRule(93, {1}));
    add(byRule(94, {-0.001, 0.01}));
    add(byRule(95, {0.5, 0.2}));
    add(byRule(96, {0}));
    add(byRule(98, {0}));
    add(byRule(99, {1}));
    {
        // The range begins at 1 so that the values in order meet F101[1] to F101[4]. Element 0 is
        // appended behind them and so does not push them out of step.
        FDataSetExpect d = elements(101, "F101", 1, 4, 0);
        d.params.push_back({"F101[0]", 0});  // derived from elements 1..4
        add(d);
    }
    add(byRule(102, {0}));
    add(byRule(103, {0}));
    add(byRule(104, {0}));
    add(byRule(105, {10}));
    add(byRule(106, {-1}));
    add(byRule(109, {1.23, 0.78, 0.2}));
    add(byRule(110, {2, 0.01}));
    add(byRule(111, {0}));
    add(byRule(112, {0}));
    add(byRule(113, {0}));
    add(byRule(114, {0}));
    add(byRule(115, {0}));
    add(byRule(116, {0}));
    add(byRule(120, {0}));
    add(byRule(121, {0}));
    add(byRule(125, {0}));
    add(byRule(126, {0}));
    add(byRule(128, {0}));
    add(byRule(129, {0}));
    add(byRule(130, {0, 0, 0, 0}));
    // The base already contains a suffix, giving F131_3[1] to F131_3[20]. The scalar parameters of
    // the rule do not appear for this number.
    add(elements(131, "F131_3", 1, 20, 0));
    add(byRule(132, {0}));
    add(byRule(134, {2}));
    add(byRule(135, {0}));
    add(byRule(136, {0}));
    add(byRule(137, {0}));
    add(byRule(138, {1e-20}));
    // The second entry is F139_3, where byRule would have made F139_2, so the names have to be
    // written out. F 174, F 273, F 287 and F 416 skip suffixes in the same way.
    add(named(139, {{"F139", 1}, {"F139_3", 1}}));
    add(byRule(140, {0}));
    add(byRule(141, {100}));
    add(byRule(143, {0}));
    add(byRule(144, {0, 0}));
    add(byRule(147, {20, 2, 2, 0.2, 1, 1}));     // "%d %d %d %lf %lf %lf"
    add(byRule(148, {-0.1}));
    add(byRule(149, {1, 1}));
    add(byRule(152, {0}));
    add(byRule(153, {1}));
    add(byRule(154, {0, 0}));
    add(named(156, {{"PauseFlag", 0}}));
    add(byRule(157, {0}));
    add(byRule(159, {1, 0, 0, 1, 0}));
    add(byRule(160, {0}));
    add(byRule(162, {0}));
    add(byRule(163, {0}));
    add(byRule(164, {0}));
    add(byRule(165, {0}));
    add(byRule(166, {0}));
    add(byRule(168, {0}));
    add(byRule(169, {0, 0}));
    add(byRule(170, {0}));
    add(byRule(171, {0}));
    // Written as a quotient so that the default is the double nearest to 7/3; a shortened decimal
    // such as 2.333 would fail an exact comparison.
    add(byRule(172, {0, 2, 7.0 / 3.0}));
    add(named(174, {{"F174", 0}, {"F174_3", 0}, {"F174_5", 0.1}}));
    add(byRule(175, {0.1}));
    add(byRule(176, {0, 0}));
    add(byRule(177, {0}));
    add(byRule(178, {0}));
    add(byRule(179, {1, 0}));
    add(byRule(180, {0}));
    add(byRule(181, {0}));
    add(byRule(182, {0}));
    add(byRule(183, {0}));
    add(byRule(184, {0}));
    add(byRule(185, {0, 0.43}));
    add(byRule(186, {0}));
    add(byRule(187, {0}));
    add(byRule(188, {0}));
    add(byRule(189, {0, 0}));
    add(byRule(191, {1e-5}));
    add(byRule(192, {1}));
    add(byRule(193, {1e-8}));
    add(byRule(198, {0}));
    add(byRule(200, {0, 0.0001, 0.0001, 0.001, 0.001}));
    add(byRule(201, {1, 4, 1}));
    add(byRule(202, {0, 0}));
    add(byRule(203, {0}));
    add(byRule(204, {0}));
    add(byRule(205, {0, 2}));
    add(byRule(206, {0}));
    add(byRule(208, {0}));
    add(byRule(209, {-1}));
    add(byRule(210, {0}));
    add(byRule(212, {0}));
    add(byRule(213, {0, 0}));
    add(byRule(214, {0, 0, 0, 0, 0}));
    add(byRule(215, {0, 0}));
    add(byRule(216, {0, 0}));
    add(byRule(217, {0, 0, 0}));
    add(named(218, {{"F218", -10}, {"cellno", 0}}));
    add(byRule(219, {0}));
    add(byRule(221, {0}));
    add(byRule(222, {1}));
    add(byRule(223, {0}));
    add(byRule(224, {100}));
    add(byRule(225, {1, 0}));
    add(byRule(226, {0}));
    // Has no parameter of its own: its single value is the fourth of F 58, with the same default
    // 1.
    add(named(227, {{"F58_4", 1}}));
    add(byRule(229, {0}));
    add(byRule(230, {0}));
    add(byRule(231, {0}));
    add(byRule(232, {1, 0, 0}));                 // "%d %d %lf"
    add(byRule(233, {0}));
    add(byRule(234, {0}));
    add(byRule(235, {0}));
    add(byRule(236, {0, 0, 0, 0.8}));
    // All nine elements start at -1, unlike most arrays here, which start at 0; F 263 has the same
    // range and default.
    add(elements(237, "F237", 1, 9, -1.0));
    add(byRule(238, {0, -20000}));
    add(byRule(239, {50, 350}));
    add(byRule(241, {0}));
    add(byRule(242, {100}));
    add(byRule(244, {0.5, 0.8}));
    // Value 1 is the parameter of F 235, and the other two follow the rule from suffix 2 on.
    add(named(245, {{"F235", 0}, {"F245_2", 0}, {"F245_3", 0}}));
    add(byRule(246, {0, 0, 0, 100}));            // "%d %d %d %lf"
    add(byRule(247, {6.5e7, 0.4}));
    add(byRule(248, {0}));
    add(byRule(249, {0}));
    add(byRule(250, {0}));
    add(byRule(251, {0}));
    add(byRule(252, {0.9}));
    add(byRule(253, {0}));
    add(byRule(254, {0.5}));
    add(byRule(255, {0}));
    add(byRule(256, {0.1}));
    add(byRule(257, {0}));
    add(byRule(258, {0}));
    add(byRule(259, {9}));
    add(byRule(260, {0}));
    add(byRule(261, {0, 0.5}));
    add(byRule(262, {0, 5.3e-6}));
    add(elements(263, "F263", 1, 9, -1));
    add(byRule(264, {0}));
    add(byRule(265, {0.5}));
    add(byRule(266, {0, 0.65, 0}));
    add(byRule(267, {0}));
    add(byRule(268, {0}));
    add(byRule(269, {1, 1}));
    // Values 1 and 3 belong to F 56, with F 270's own second value between them. The third value
    // is therefore F56_2, and sorting this list by name would break the match with the input
    // order.
    add(named(270, {{"F56", 0}, {"F270_2", 0}, {"F56_2", 1}}));
    add(byRule(271, {0}));
    add(byRule(272, {0}));
    add(named(273, {{"F273", 0}, {"F273_3", 1}}));
    add(byRule(274, {0}));
    add(byRule(275, {1.44, 1.92}));
    add(byRule(276, {1}));
    add(byRule(277, {0}));
    add(byRule(278, {0}));
    add(byRule(279, {0}));
    add(byRule(280, {0}));
    add(byRule(281, {0, 1}));
    add(byRule(282, {0}));
    add(byRule(283, {0}));
    add(byRule(284, {0}));
    add(byRule(285, {0, 0}));
    add(named(287, {{"F287", 0}, {"F287_3", 0.5}, {"F287_4", 2}}));
    add(byRule(289, {0, 0, 0, 0}));
    add(byRule(290, {0, 0}));
    add(byRule(291, {0, 0, 0}));
    add(byRule(292, {0, 0}));
    add(byRule(293, {0}));
    add(byRule(294, {0}));
    add(byRule(295, {1}));
    add(byRule(296, {0}));
    add(byRule(297, {3}));
    add(byRule(298, {0, 1e20, 1e20}));
    add(byRule(299, {0}));
    add(byRule(301, {1e10}));
    add(byRule(303, {0}));
    add(byRule(304, {0}));
    add(byRule(305, {0}));
    add(byRule(306, {0}));
    add(byRule(308, {0}));
    add(byRule(309, {0}));
    add(byRule(310, {0}));
    add(byRule(311, {0}));
    add(byRule(312, {0}));
    add(byRule(313, {0}));
    add(byRule(314, {0, 0}));
    add(byRule(315, {0}));
    add(byRule(316, {0}));
    add(elements(317, "F317", 1, 98, 0));
    add(elements(318, "F318", 1, 98, 0));
    add(byRule(319, {0}));
    add(byRule(320, {0}));
    add(byRule(322, {0, 0}));
    add(byRule(323, {0}));
    add(byRule(324, {0}));
    add(byRule(325, {0}));
    add(byRule(326, {1, 0}));                    // "%lf %d"
    add(byRule(327, {0}));
    add(byRule(328, {0}));
    {
        // The first two flags default to 1 and the rest to 0, so they are written out and the
        // range continues at index 2. Together they make twenty entries in index order,
        // OutputFlags[0] to OutputFlags[19].
        FDataSetExpect d{329, {{"OutputFlags[0]", 1}, {"OutputFlags[1]", 1}}};
        addElements(d.params, "OutputFlags", 2, 19, 0);
        add(d);
    }
    {
        // One scalar is followed by two whole arrays of 99 elements each, 199 entries in all.
        // Every element of F330_3 comes before the first of F330_4, so the two are not
        // interleaved.
        FDataSetExpect d{330, {{"F330", 0}}};
        addElements(d.params, "F330_3", 0, 98, 0);
        addElements(d.params, "F330_4", 0, 98, 0);
        add(d);
    }
    add(byRule(331, {2}));
    add(byRule(332, {1}));
    add(byRule(333, {0}));
    add(byRule(334, {1, 0.2}));
    add(byRule(335, {1e50}));
    add(byRule(336, {0}));
    // F 337 fills a two-dimensional array; the lookup's naming of its
    // elements is not fixed, so none is listed.
    add({337, {}});
    add(byRule(338, {1000}));
    add(byRule(339, {0}));
    add(byRule(340, {0}));
    add(byRule(341, {0}));
    add(byRule(342, {1}));
    add(byRule(343, {0}));
    add(byRule(344, {0}));
    add(byRule(345, {1e-5}));
    add(byRule(346, {0}));
    add(byRule(347, {0}));
    add(byRule(348, {0}));
    add(byRule(349, {0}));
    add(byRule(350, {0, 0, 0, 0}));
    add(byRule(351, {0, 1}));
    add(byRule(352, {0, 0}));
    add(byRule(353, {1}));
    add(byRule(354, {0, 0}));
    add(byRule(355, {0, 0.5}));
    add(byRule(356, {0}));
    add(byRule(357, {0, 1e30}));
    add(byRule(358, {0, 0, 0, 0, 0, 0}));        // "%d %d %d %d %lf %lf"
    add(byRule(359, {0, 0.001}));
    add(byRule(360, {0, 1.1}));
    add(byRule(361, {0, 0}));
    add(byRule(362, {0}));
    add(byRule(363, {1, 1}));
    add(byRule(364, {0, 0}));
    add(byRule(365, {0}));
    add(byRule(366, {0}));
    add(byRule(367, {-1}));
    add(byRule(368, {2, 0.001, 0.1, 0.2, 0.3, 4}));  // "%d %lf %lf %lf %lf %d"
    add(byRule(369, {0}));
    add(byRule(370, {0, 0, 0, 0, 0}));
    // The fourth value goes by FroudeSplit, not F371_4, and is the only one of the four that
    // starts at 1.
    add(named(371, {{"F371", 0}, {"F371_2", 0}, {"F371_3", 0}, {"FroudeSplit", 1}}));
    add(byRule(372, {0}));
    add(byRule(373, {0}));
    add(byRule(374, {1}));
    // Sets the parameter of F 41 and has none of its own, so its default has to stay equal to the
    // one of F 41.
    add(named(375, {{"F41", 0}}));
    add(byRule(376, {0, 0}));
    add(byRule(377, {0}));
    add(byRule(378, {0}));
    add(byRule(379, {0, 5, 0.001}));
    add(byRule(380, {0}));
    add(byRule(381, {0, 0}));
    add(byRule(382, {0}));
    add(byRule(383, {0}));
    add(byRule(384, {-1e20, -1e20}));
    add(byRule(385, {0, 0}));
    add(byRule(386, {0, 0}));
    add(byRule(387, {-1}));
    add(byRule(388, {1}));
    add(byRule(389, {1000000}));
    add(byRule(390, {0}));
    add(byRule(391, {0}));
    add(byRule(392, {0}));
    add(byRule(393, {0}));
    add(byRule(394, {0}));
    add(byRule(395, {0, 0, 0}));
    add(byRule(396, {0}));
    add(byRule(397, {0, 0, 0.1, 0.1}));
    add(byRule(398, {3}));
    add(byRule(399, {0}));
    add(byRule(400, {0}));
    add(byRule(401, {0}));
    add(byRule(402, {0}));
    add(byRule(403, {1, 0.02}));
    add(byRule(404, {0, 0.1}));
    add(byRule(405, {0}));
    add(byRule(406, {0}));
    add(byRule(407, {0}));
    add(byRule(408, {0}));
    add(byRule(409, {0, 0}));
    // The first two values are the parameters of F 247, with 6.5e7 and 0.4 repeated from its
    // entry; only the third is new.
    add(named(410, {{"F247", 6.5e7}, {"F247_2", 0.4}, {"F410_3", 0}}));
    add(byRule(411, {0}));
    add(byRule(412, {1}));
    add(byRule(413, {0}));
    add(byRule(414, {0}));
    add(byRule(415, {0}));
    add(named(416, {{"F416", 0}, {"F416_3", 100}}));
    add(byRule(417, {0}));
    add(byRule(418, {0.2}));
    add(byRule(419, {0}));
    add(byRule(420, {-1}));
    add(byRule(421, {-100}));
    // Runs of neighbouring numbers with a single default of 0 are added in a loop. The numbers are
    // listed in ascending order and the loop stands between F 421 and F 428, which keeps the whole
    // table sorted.
    for (int n : {422, 423, 424, 425, 426, 427}) add(byRule(n, {0}));
    add(byRule(428, {-1}));
    add(byRule(429, {0}));
    add(byRule(430, {0}));
    add(byRule(431, {0, 0}));
    add(byRule(432, {0}));
    add(byRule(433, {0, 0.3}));
    for (int n : {434, 435, 436, 437, 438, 439, 440}) add(byRule(n, {0}));
    add(byRule(441, {1}));
    add(byRule(442, {0.25}));
    add(byRule(443, {0}));
    add(byRule(444, {0}));
    add(byRule(445, {1}));
    add(byRule(446, {1}));
    add(byRule(447, {0}));
    add(byRule(448, {0}));
    add(byRule(449, {0, 0}));
    add(byRule(450, {0, 0}));
    add(byRule(451, {0, 0}));
    add(byRule(452, {0.5, 0.5, 9}));             // "%lf %lf %d"
    add(byRule(453, {0}));
    add(byRule(454, {1}));
    add(byRule(455, {0}));
    add(byRule(456, {0}));
    add(byRule(457, {1}));
    for (int n : {458, 459, 460, 461, 462, 463, 464}) add(byRule(n, {0}));
    add(byRule(465, {200, 200}));
    add(byRule(466, {0}));
    add(byRule(467, {1}));
    add(byRule(468, {100}));
    // The sixth value of F 58 under another number; the 2 repeats the default given there.
    add(named(469, {{"F58_6", 2}}));
    for (int n : {470, 471, 472, 473, 474, 475}) add(byRule(n, {0}));
    add(byRule(476, {0}));
    add(byRule(477, {0}));
    add(byRule(478, {0}));
    add(byRule(479, {0.05}));
    for (int n : {480, 481, 482, 483, 484, 485, 486}) add(byRule(n, {0}));
    add(byRule(487, {1}));
    add(byRule(488, {0}));
    add(byRule(489, {0}));
    add(byRule(490, {1, 0.2}));
    add(byRule(491, {0.01}));
    add(byRule(492, {0}));
    add(byRule(493, {0}));
    add(byRule(494, {0}));
    add(byRule(495, {0, 0}));
    for (int n : {496, 497, 498, 499}) add(byRule(n, {0}));
    add(byRule(500, {0.05}));
    add(byRule(501, {10}));
    add(byRule(502, {0}));
    add(byRule(503, {0}));
    add(byRule(504, {0.6}));
    add(byRule(505, {0.015}));
    add(byRule(506, {1}));
    // A factor-like default of 1.0 holds for all ten elements, F507[1] to F507[10].
    add(elements(507, "F507", 1, 10, 1.0));
    add(byRule(508, {0}));
    add(byRule(509, {1}));
    add(byRule(510, {1}));
    add(byRule(511, {1}));
    add(byRule(512, {0, 0}));
    add(byRule(513, {0}));
    add(byRule(514, {0, 0, 1}));
    add(byRule(515, {0}));
    add(byRule(516, {1, 1, 1}));
    add(byRule(517, {0}));
    add(byRule(518, {0}));
    add(byRule(519, {0}));
    add(byRule(520, {3}));
    add(byRule(521, {0}));
    add(byRule(522, {0, 0}));
    add(byRule(523, {0}));
    add(byRule(524, {0, 6}));
    add(byRule(525, {1}));
    add(byRule(526, {0}));
    add(byRule(527, {1}));
    add(byRule(528, {0}));
    add(byRule(529, {0}));
    add(byRule(530, {0}));
    add(byRule(531, {0}));
    add(byRule(532, {0, 0, 0}));
    add(byRule(533, {1}));
    add(byRule(534, {-0.33}));
    add(byRule(535, {0}));
    add(byRule(536, {0, 0}));
    for (int n : {537, 538, 539, 540}) add(byRule(n, {0}));
    add(byRule(541, {1e20}));
    add(byRule(542, {0}));
    add(byRule(543, {-1}));
    add(byRule(544, {1, 1}));
    add(byRule(545, {0}));
    add(byRule(546, {0}));
    add(named(547, {{"TimeiRepeats", 0}}));
    add(byRule(548, {0}));
    add(byRule(549, {0}));
    add(byRule(550, {0}));
    add(byRule(551, {0.01}));
    add(byRule(552, {0}));
    add(byRule(553, {0, 0}));
    add(byRule(554, {0}));
    add(byRule(555, {0}));
    return t;
}

}  // namespace

// The table is built on the first call and shared by later ones, so references and pointers into
// it stay valid until the program ends.
const std::vector<FDataSetExpect>& expectedFDataSets() {
    static const std::vector<FDataSetExpect> table = build();
    return table;
}

// Each item pairs a parameter and its default with the data sets that set it, as text; several
// sources are separated by commas. These defaults cannot be read off the main table: F356copy
// starts at 1 while F 356 itself starts at 0, and F476value at 0.47 while F 476 starts at 0.
const std::vector<DerivedExpect>& expectedDerivedFParams() {
    static const std::vector<DerivedExpect> derived = {
        {{"F64flag", 0}, "F 64"},
        {{"F41which", 0}, "F 41, F 42, F 375"},
        {{"F51set", 0}, "F 51, F 80"},
        {{"F63copy", 0}, "F 63"},
        {{"F75set", 0}, "F 75"},
        {{"F93set", 0}, "F 93"},
        {{"F113copy", 0}, "F 113"},
        {{"F159copy2", 0}, "F 159"},
        {{"F159copy5", 0}, "F 159"},
        {{"F168copy", 0}, "F 168"},
        {{"F350set", 0}, "F 350"},
        {{"F356copy", 1}, "F 356"},
        {{"F363set", 0}, "F 363"},
        {{"F364set", 0}, "F 364"},
        {{"F368set", 0}, "F 368"},
        {{"F374copy", 1}, "F 374"},
        {{"F381set", 0}, "F 381"},
        {{"F476value", 0.47}, "F 476"},
        {{"LameMu", 6.5e7}, "F 247, F 410"},
        {{"LameLambda", 0}, "F 247, F 410"},
        {{"F7PG", 0}, "F 7"},
    };
    return derived;
}

// These 49 numbers are exactly the gaps that the table of build leaves between 1 and 555, so no
// number stands in both lists or in neither. A data set that gains an entry there has to be taken
// out here.
const std::vector<int>& unhandledFNumbers() {
    static const std::vector<int> numbers = {
        29,  43,  44,  45,  46,  49,  55,  57,  59,  97,  100, 107, 108, 117, 118, 119, 122,
        123, 124, 127, 133, 142, 145, 146, 150, 151, 155, 158, 161, 167, 173, 190, 194, 195,
        196, 197, 199, 207, 211, 220, 228, 240, 243, 286, 288, 300, 302, 307, 321,
    };
    return numbers;
}

// Compares whole names, including case. PauseFlag comes from the F 156 entry of the table and F7PG
// from the derived list, so code going through either list can meet one of the two.
bool isDirectStateName(const std::string& name) { return name == "PauseFlag" || name == "F7PG"; }
