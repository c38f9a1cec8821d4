#pragma once
// Parameters of the F data sets of "control". Value 1 of data set F n is the
// global Fn, value k > 1 is Fn_k; a few data sets carry names of their own or
// share parameters with another data set (F 25 with F 22, F 33 with F 17,
// F 80 with F 51, F 245 with F 235, F 270 with F 56, F 375 with F 41, F 410
// with F 247, F 227 and F 469 with F 58). The type follows the conversion that
// reads the value: "%d" int, "%lf" double, "%c" char. Every parameter holds
// its default (set by setFDefaults before the first pass) until its data set is
// read; a later line overwrites an earlier one.
//
// Parameters declared elsewhere: F79_2 (F 79 value 2, the number of sediment
// sizes, also G 1 value 4) in control_g.h; PauseFlag (F 156) in contact.h.

// F 2: the run-choice letters, positions 0..19 as read; position 20 stays 0.
constexpr int RunChoiceSize = 21;
extern char RunChoice[RunChoiceSize];
// True when the run letters of F 2 hold `letter` (the run sequence takes
// positions 0 to 9).
inline bool runAsks(char letter) {
    for (int k = 0; k < 10 && k < RunChoiceSize; ++k)
        if (RunChoice[k] == letter) return true;
    return false;
}
// F 7: the run-option letters at positions 1..8; position 9 stays 0.
constexpr int RunOptionsSize = 10;
extern char RunOptions[RunOptionsSize];
extern int F7PG;  // F 7 letter P (1) or G (2); F 182 is also set by letter B, F 550 by letter E

// One line per data set, in number order; a comment names the data set where
// the names do not.
extern char F1;
extern double F3;
extern double F4; extern int F4_2; extern double F4_3;
extern double F5;
extern double F6; extern double F6_2; extern double F6_3;
extern double F8;
extern double F9;
extern char F10;
extern double F11; extern double F11_2;
extern double F12;
extern double F13;
extern double F14;
extern int F15;
extern double F16;
extern double F17;  // also F 33 value 1: the time step in seconds; transient above 1e-8
extern double F18;
extern double F19;
extern int RunRepeats;  // F 20
extern double F21;
extern double F22; extern double F22_2;
extern double F23; extern double F23_2;
extern int TurbulenceModel;  // F 24
extern double F25_3; extern double F25_4; extern int F25_5;
extern double F26;
extern int F27;
extern int F28; extern int F28_2; extern int F28_3; extern double F28_4;
extern double F31; extern double F31_2;
extern double F32;
extern int F33_2;
extern double F34;
extern double F35;
extern int F36;
extern int FlagTSC;  // F 37: the sediment mode
extern double F38;
extern double F39;
extern double F40;
extern double F41;
extern double F42;
extern double F47; extern double F47_2;
extern int F48;
extern int F50;
extern double F51;
extern double F52; extern double F52_2; extern double F52_3;
extern int F53; extern int F53_2; extern int F53_3; extern int F53_4;
extern double F54;
extern int F56; extern double F56_2;
extern int F58; extern int F58_2; extern int F58_3; extern int F58_4; extern double F58_5; extern double F58_6; extern double F58_7; extern double F58_8; extern double F58_9; extern double F58_10;
extern int F60; extern int F60_2;
extern double F61;
extern int F62;
extern int F63;
extern int F64;
extern int MaxCeller; extern int MaxFlater; extern int MaxPoints; extern int F65_4; extern int F65_5;  // F 65
extern double F66;
extern int F67;
extern int Hydrostatic;  // F 68
extern int F69; extern int F69_2; extern int F69_3; extern int F69_4; extern int F69_5; extern int F69_6; extern int F69_7;
extern int F70;
extern int F71;
extern double F72;
extern int F73;
extern int F74;
extern double F75;
extern double F76; extern double F76_2; extern double F76_3;
extern double F77; extern double F77_2;
extern int F78; extern double F78_2;
extern int F79;
extern double F80_2;
extern int MaxTimeiSteps;  // F 81
extern double F82; extern double F82_2; extern double F82_3; extern double F82_4; extern double F82_5;
extern double F83; extern double F83_2; extern double F83_3; extern double F83_4;
extern int F84;
extern int F85;
extern double F86;
extern double F87;
extern double F88;
extern double F89;
extern int F90;
extern int iPres; extern int jPres;  // F 91
extern int F92;
extern double F93;
extern double F94; extern double F94_2;
extern double F95; extern double F95_2;
extern int F96;
extern int F98;
extern int F99;
extern int F102;
extern int F103;
extern int F104;
extern int F105;
extern double F106;
extern double F109; extern double F109_2; extern double F109_3;
extern double F110; extern double F110_2;
extern int F111;
extern int F112;
extern int F113;
extern int F114;
extern int F115;
extern int F116;
extern int F120;
extern int F121;
extern int F125;
extern int F126;
extern int F128;
extern int F129;
extern int F130; extern int F130_2; extern int F130_3; extern int F130_4;
extern double F132;
extern int F134;
extern int F135;
extern double F136;
extern int F137;
extern double F138;
extern double F139; extern double F139_3;
extern int F140;
extern double F141;
extern int F143;
extern int F144; extern double F144_2;
extern int F147; extern int F147_2; extern int F147_3; extern double F147_4; extern double F147_5; extern double F147_6;
extern double F148;
extern double F149; extern double F149_2;
extern int F152;
extern int F153;
extern int F154; extern double F154_2;
extern int F157;
extern int F159; extern int F159_2; extern int F159_3; extern int F159_4; extern int F159_5;
extern int F160;
extern double F162;
extern int F163;
extern int F164;
extern int F165;
extern int F166;
extern int F168;
extern int F169; extern double F169_2;
extern int F170;
extern int F171;
extern int F172; extern double F172_2; extern double F172_3;
extern int F174; extern int F174_3; extern double F174_5;
extern double F175;
extern int F176; extern double F176_2;
extern int F177;
extern int F178;
extern int F179; extern int F179_2;
extern int F180;
extern int F181;
extern int F182;
extern int F183;
extern int F184;
extern int F185; extern double F185_2;
extern int F186;
extern int F187;
extern int F188;
extern int F189; extern double F189_2;
extern double F191;
extern double F192;
extern double F193;
extern int F198;
extern int F200; extern double F200_2; extern double F200_3; extern double F200_4; extern double F200_5;
extern int F201; extern int F201_2; extern int F201_3;
extern int F202; extern double F202_2;
extern int F203;
extern double F204;
extern int F205; extern double F205_2;
extern int F206;
extern int F208;
extern double F209;
extern int F210;
extern int F212;
extern int F213; extern double F213_2;
extern int F214; extern double F214_2; extern double F214_3; extern double F214_4; extern double F214_5;
extern int F215; extern double F215_2;
extern int F216; extern double F216_2;
extern int F217; extern double F217_2; extern double F217_3;
extern int F218; extern int cellno;  // F 218
extern int F219;
extern int F221;
extern int F222;
extern int F223;
extern double F224;
extern double F225; extern double F225_2;
extern int F226;
extern int F229;
extern int F230;
extern int F231;
extern int F232; extern int F232_2; extern double F232_3;
extern int F233;
extern int F234;
extern int F235;
extern int F236; extern double F236_2; extern double F236_3; extern double F236_4;
extern int F238; extern double F238_2;
extern int F239; extern int F239_2;
extern int F241;
extern int F242;
extern double F244; extern double F244_2;
extern int F245_2; extern int F245_3;
extern int F246; extern int F246_2; extern int F246_3; extern double F246_4;
extern double F247; extern double F247_2;
extern int F248;
extern int F249;
extern int F250;
extern int F251;
extern double F252;
extern int F253;
extern double F254;
extern int F255;
extern double F256;
extern int F257;
extern int F258;
extern int F259;
extern int F260;
extern int F261; extern double F261_2;
extern int F262; extern double F262_2;
extern int F264;
extern double F265;
extern int F266; extern double F266_2; extern double F266_3;
extern int F267;
extern int F268;
extern int F269; extern int F269_2;
extern double F270_2;
extern int F271;
extern int F272;
extern int F273; extern double F273_3;
extern int F274;
extern double F275; extern double F275_2;
extern int F276;
extern int F277;
extern int F278;
extern int F279;
extern int F280;
extern int F281; extern double F281_2;
extern int F282;
extern int F283;
extern int F284;
extern int F285; extern int F285_2;
extern int F287; extern double F287_3; extern double F287_4;
extern int F289; extern int F289_2; extern int F289_3; extern int F289_4;
extern double F290; extern double F290_2;
extern int F291; extern int F291_2; extern int F291_3;
extern int F292; extern double F292_2;
extern int F293;
extern int F294;
extern double F295;
extern int F296;
extern int F297;
extern int F298; extern double F298_2; extern double F298_3;
extern int F299;
extern double F301;
extern int F303;
extern int F304;
extern int F305;
extern int F306;
extern int F308;
extern int F309;
extern int F310;
extern int F311;
extern int F312;
extern int F313;
extern int F314; extern int F314_2;
extern int F315;
extern int F316;
extern int F319;
extern int F320;
extern int F322; extern int F322_2;
extern int F323;
extern int F324;
extern int F325;
extern double F326; extern int F326_2;
extern int F327;
extern int F328;
extern int F330;
extern int F331;
extern double F332;
extern int F333;
extern double F334; extern double F334_2;
extern double F335;
extern int F336;
extern double F338;
extern int F339;
extern int F340;
extern int F341;
extern int F342;
extern int F343;
extern int F344;
extern double F345;
extern int F346;
extern int F347;
extern int F348;
extern int F349;
extern double F350; extern double F350_2; extern double F350_3; extern double F350_4;
extern int F351; extern double F351_2;
extern int F352; extern int F352_2;
extern int F353;
extern int F354; extern int F354_2;
extern int F355; extern double F355_2;
extern int F356;
extern int F357; extern double F357_2;
extern int F358; extern int F358_2; extern int F358_3; extern int F358_4; extern double F358_5; extern double F358_6;
extern double F359; extern double F359_2;
extern int F360; extern double F360_2;
extern int F361; extern double F361_2;
extern int F362;
extern double F363; extern double F363_2;
extern double F364; extern double F364_2;
extern int F365;
extern int F366;
extern double F367;
extern int F368; extern double F368_2; extern double F368_3; extern double F368_4; extern double F368_5; extern int F368_6;
extern int F369;
extern int F370; extern int F370_2; extern int F370_3; extern int F370_4; extern int F370_5;
extern int F371; extern int F371_2; extern int F371_3; extern double FroudeSplit;  // F 371
extern int F372;
extern int F373;
extern int F374;
extern double F376; extern double F376_2;
extern int F377;
extern int F378;
extern int F379; extern double F379_2; extern double F379_3;
extern int F380;
extern double F381; extern double F381_2;
extern int F382;
extern int F383;
extern double F384; extern double F384_2;
extern int F385; extern double F385_2;
extern int F386; extern int F386_2;
extern double F387;
extern double F388;
extern int F389;
extern int F390;
extern int F391;
extern int F392;
extern int F393;
extern int F394;
extern int F395; extern double F395_2; extern double F395_3;
extern int F396;
extern int F397; extern int F397_2; extern double F397_3; extern double F397_4;
extern double F398;
extern int F399;
extern int F400;
extern int F401;
extern double F402;
extern int F403; extern double F403_2;
extern int F404; extern double F404_2;
extern int F405;
extern double F406;
extern int F407;
extern int F408;
extern int F409; extern double F409_2;
extern int F410_3;
extern double F411;
extern int F412;
extern int F413;
extern int F414;
extern int F415;
extern int F416; extern double F416_3;
extern int F417;
extern double F418;
extern int F419;
extern double F420;
extern double F421;
extern int F422;
extern int F423;
extern int F424;
extern int F425;
extern int F426;
extern int F427;
extern double F428;
extern int F429;
extern int F430;
extern int F431; extern double F431_2;
extern int F432;
extern int F433; extern double F433_2;
extern int F434;
extern int F435;
extern int F436;
extern int F437;
extern int F438;
extern int F439;
extern double F440;
extern int F441;
extern double F442;
extern int F443;
extern int F444;
extern double F445;
extern int F446;
extern int F447;
extern int F448;
extern int F449; extern int F449_2;
extern int F450; extern double F450_2;
extern int F451; extern double F451_2;
extern double F452; extern double F452_2; extern int F452_3;
extern int F453;
extern int F454;
extern int F455;
extern int F456;
extern double F457;
extern int F458;
extern int F459;
extern int F460;
extern double F461;
extern int F462;
extern int F463;
extern int F464;
extern int F465; extern int F465_2;
extern double F466;
extern int F467;
extern int F468;
extern int F470;
extern int F471;
extern int F472;
extern int F473;
extern int F474;
extern int F475;
extern int F476;
extern int F477;
extern int F478;
extern double F479;
extern int F480;
extern int F481;
extern int F482;
extern int F483;
extern int F484;
extern int F485;
extern int F486;
extern int F487;
extern int F488;
extern int F489;
extern int F490; extern double F490_2;
extern double F491;
extern int F492;
extern int F493;
extern int F494;
extern int F495; extern double F495_2;
extern int F496;
extern int F497;
extern int F498;
extern int F499;
extern double F500;
extern double F501;
extern int F502;
extern int F503;
extern double F504;
extern double F505;
extern int F506;
extern int F508;
extern double F509;
extern double F510;
extern double F511;
extern double F512; extern double F512_2;
extern double F513;
extern int F514; extern double F514_2; extern double F514_3;
extern double F515;
extern int F516; extern int F516_2; extern int F516_3;
extern int F517;
extern int F518;
extern int F519;
extern int F520;
extern int F521;
extern int F522; extern int F522_2;
extern int F523;
extern int F524; extern double F524_2;
extern double F525;
extern int F526;
extern double F527;
extern int F528;
extern int F529;
extern int F530;
extern double F531;
extern int F532; extern double F532_2; extern double F532_3;
extern int F533;
extern double F534;
extern int F535;
extern int F536; extern double F536_2;
extern int F537;
extern int F538;
extern int F539;
extern int F540;
extern double F541;
extern int F542;
extern double F543;
extern double F544; extern double F544_2;
extern int F545;
extern int F546;
extern int TimeiRepeats;  // F 547
extern int F548;
extern int F549;
extern int F550;
extern double F551;
extern int F552;
extern int F553; extern double F553_2;
extern int F554;
extern int F555;

// Arrays filled by indexed data sets.
constexpr int F30Size = 6;            // elements 0..5
extern int F30[F30Size];
constexpr int F101Size = 5;           // elements 1..4 as read, element 0 the smallest positive of them
extern int F101[F101Size];
constexpr int F131Size = 21;          // index 1..20
extern double F131_3[F131Size];
constexpr int DischargeGroupSlots = 10;  // discharge groups 1..9
extern double F237[DischargeGroupSlots];
extern int F263[DischargeGroupSlots];
constexpr int F317Size = 99;          // index 1..98
extern int F317[F317Size];
extern int F318[F317Size];
constexpr int F337Rows = 99;          // first integer 0..98
constexpr int F337Columns = 20;       // second integer 1..9
extern double F337[F337Rows][F337Columns];
constexpr int OutputFlagsSize = 20;
extern int OutputFlags[OutputFlagsSize];
constexpr int F330Size = 99;          // F330 pairs, at most 99
extern double F330_3[F330Size];
extern double F330_4[F330Size];
constexpr int F507Size = 11;          // elements 1..10
extern double F507[F507Size];

// Values derived from data sets, and flags that record that one was read.
extern int F64flag;      // F 64: 0 for the grid algorithms 3, 4, 8, 10..13, 33, 38 and above 99
extern int F41which;     // 41, 42 or 375: which of these data sets was read last
extern int F51set;       // F 51 or F 80 read
extern int F63copy;      // F 63 when read with a sediment mode (F 37) above 0
extern int F75set;
extern int F93set;
extern int F113copy;
extern int F159copy2;
extern int F159copy5;
extern int F168copy;
extern int F350set;
extern int F356copy;
extern int F363set;
extern int F364set;
extern int F368set;
extern int F374copy;
extern int F381set;
extern double F476value;  // 0.085 (F 476 2) or 0.47 (F 476 3)
extern double LameMu;     // from F 247 / F 410: E / (2 (1 + nu))
extern double LameLambda; // E nu / ((1 + nu)(1 - 2 nu))

// The surface tracking algorithms (F 36 1 and 11 to 19): the levels move by
// the water the top cells gain, with the weight of the water in the pressure.
inline bool surfaceTrackingAlgorithm() { return F36 == 1 || (F36 >= 11 && F36 <= 19); }
// The free-surface algorithms that run on the schedule of F 105.
inline bool scheduledSurfaceAlgorithm() {
    return (F36 >= 2 && F36 <= 5) || (F36 >= 7 && F36 <= 10) || F36 == 21 || F36 == 30;
}
