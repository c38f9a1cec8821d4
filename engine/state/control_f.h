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
// F 7: the run-option letters at positions 1..8; position 9 stays 0.
constexpr int RunOptionsSize = 10;
extern char RunOptions[RunOptionsSize];
extern int F7PG;  // F 7 letter P (1) or G (2); F 182 is also set by letter B, F 550 by letter E

// One line per data set, in number order.
extern char F1;  // F 1
extern double F3;  // F 3
extern double F4; extern int F4_2; extern double F4_3;  // F 4
extern double F5;  // F 5
extern double F6; extern double F6_2; extern double F6_3;  // F 6
extern double F8;  // F 8
extern double F9;  // F 9
extern char F10;  // F 10
extern double F11; extern double F11_2;  // F 11
extern double F12;  // F 12
extern double F13;  // F 13
extern double F14;  // F 14
extern int F15;  // F 15
extern double F16;  // F 16
extern double F17;  // F 17
extern double F18;  // F 18
extern double F19;  // F 19
extern int RunRepeats;  // F 20
extern double F21;  // F 21
extern double F22; extern double F22_2;  // F 22
extern double F23; extern double F23_2;  // F 23
extern int TurbulenceModel;  // F 24
extern double F25_3; extern double F25_4; extern int F25_5;  // F 25
extern double F26;  // F 26
extern int F27;  // F 27
extern int F28; extern int F28_2; extern int F28_3; extern double F28_4;  // F 28
extern double F31; extern double F31_2;  // F 31
extern double F32;  // F 32
extern int F33_2;  // F 33
extern double F34;  // F 34
extern double F35;  // F 35
extern int F36;  // F 36
extern int FlagTSC;  // F 37
extern double F38;  // F 38
extern double F39;  // F 39
extern double F40;  // F 40
extern double F41;  // F 41
extern double F42;  // F 42
extern double F47; extern double F47_2;  // F 47
extern int F48;  // F 48
extern int F50;  // F 50
extern double F51;  // F 51
extern double F52; extern double F52_2; extern double F52_3;  // F 52
extern int F53; extern int F53_2; extern int F53_3; extern int F53_4;  // F 53
extern double F54;  // F 54
extern int F56; extern double F56_2;  // F 56
extern int F58; extern int F58_2; extern int F58_3; extern int F58_4; extern double F58_5; extern double F58_6; extern double F58_7; extern double F58_8; extern double F58_9; extern double F58_10;  // F 58
extern int F60; extern int F60_2;  // F 60
extern double F61;  // F 61
extern int F62;  // F 62
extern int F63;  // F 63
extern int F64;  // F 64
extern int MaxCeller; extern int MaxFlater; extern int MaxPoints; extern int F65_4; extern int F65_5;  // F 65
extern double F66;  // F 66
extern int F67;  // F 67
extern int Hydrostatic;  // F 68
extern int F69; extern int F69_2; extern int F69_3; extern int F69_4; extern int F69_5; extern int F69_6; extern int F69_7;  // F 69
extern int F70;  // F 70
extern int F71;  // F 71
extern double F72;  // F 72
extern int F73;  // F 73
extern int F74;  // F 74
extern double F75;  // F 75
extern double F76; extern double F76_2; extern double F76_3;  // F 76
extern double F77; extern double F77_2;  // F 77
extern int F78; extern double F78_2;  // F 78
extern int F79;  // F 79
extern double F80_2;  // F 80
extern int MaxTimeiSteps;  // F 81
extern double F82; extern double F82_2; extern double F82_3; extern double F82_4; extern double F82_5;  // F 82
extern double F83; extern double F83_2; extern double F83_3; extern double F83_4;  // F 83
extern int F84;  // F 84
extern int F85;  // F 85
extern double F86;  // F 86
extern double F87;  // F 87
extern double F88;  // F 88
extern double F89;  // F 89
extern int F90;  // F 90
extern int iPres; extern int jPres;  // F 91
extern int F92;  // F 92
extern double F93;  // F 93
extern double F94; extern double F94_2;  // F 94
extern double F95; extern double F95_2;  // F 95
extern int F96;  // F 96
extern int F98;  // F 98
extern int F99;  // F 99
extern int F102;  // F 102
extern int F103;  // F 103
extern int F104;  // F 104
extern int F105;  // F 105
extern double F106;  // F 106
extern double F109; extern double F109_2; extern double F109_3;  // F 109
extern double F110; extern double F110_2;  // F 110
extern int F111;  // F 111
extern int F112;  // F 112
extern int F113;  // F 113
extern int F114;  // F 114
extern int F115;  // F 115
extern int F116;  // F 116
extern int F120;  // F 120
extern int F121;  // F 121
extern int F125;  // F 125
extern int F126;  // F 126
extern int F128;  // F 128
extern int F129;  // F 129
extern int F130; extern int F130_2; extern int F130_3; extern int F130_4;  // F 130
extern double F132;  // F 132
extern int F134;  // F 134
extern int F135;  // F 135
extern double F136;  // F 136
extern int F137;  // F 137
extern double F138;  // F 138
extern double F139; extern double F139_3;  // F 139
extern int F140;  // F 140
extern double F141;  // F 141
extern int F143;  // F 143
extern int F144; extern double F144_2;  // F 144
extern int F147; extern int F147_2; extern int F147_3; extern double F147_4; extern double F147_5; extern double F147_6;  // F 147
extern double F148;  // F 148
extern double F149; extern double F149_2;  // F 149
extern int F152;  // F 152
extern int F153;  // F 153
extern int F154; extern double F154_2;  // F 154
extern int F157;  // F 157
extern int F159; extern int F159_2; extern int F159_3; extern int F159_4; extern int F159_5;  // F 159
extern int F160;  // F 160
extern double F162;  // F 162
extern int F163;  // F 163
extern int F164;  // F 164
extern int F165;  // F 165
extern int F166;  // F 166
extern int F168;  // F 168
extern int F169; extern double F169_2;  // F 169
extern int F170;  // F 170
extern int F171;  // F 171
extern int F172; extern double F172_2; extern double F172_3;  // F 172
extern int F174; extern int F174_3; extern double F174_5;  // F 174
extern double F175;  // F 175
extern int F176; extern double F176_2;  // F 176
extern int F177;  // F 177
extern int F178;  // F 178
extern int F179; extern int F179_2;  // F 179
extern int F180;  // F 180
extern int F181;  // F 181
extern int F182;  // F 182
extern int F183;  // F 183
extern int F184;  // F 184
extern int F185; extern double F185_2;  // F 185
extern int F186;  // F 186
extern int F187;  // F 187
extern int F188;  // F 188
extern int F189; extern double F189_2;  // F 189
extern double F191;  // F 191
extern double F192;  // F 192
extern double F193;  // F 193
extern int F198;  // F 198
extern int F200; extern double F200_2; extern double F200_3; extern double F200_4; extern double F200_5;  // F 200
extern int F201; extern int F201_2; extern int F201_3;  // F 201
extern int F202; extern double F202_2;  // F 202
extern int F203;  // F 203
extern double F204;  // F 204
extern int F205; extern double F205_2;  // F 205
extern int F206;  // F 206
extern int F208;  // F 208
extern double F209;  // F 209
extern int F210;  // F 210
extern int F212;  // F 212
extern int F213; extern double F213_2;  // F 213
extern int F214; extern double F214_2; extern double F214_3; extern double F214_4; extern double F214_5;  // F 214
extern int F215; extern double F215_2;  // F 215
extern int F216; extern double F216_2;  // F 216
extern int F217; extern double F217_2; extern double F217_3;  // F 217
extern int F218; extern int cellno;  // F 218
extern int F219;  // F 219
extern int F221;  // F 221
extern int F222;  // F 222
extern int F223;  // F 223
extern double F224;  // F 224
extern double F225; extern double F225_2;  // F 225
extern int F226;  // F 226
extern int F229;  // F 229
extern int F230;  // F 230
extern int F231;  // F 231
extern int F232; extern int F232_2; extern double F232_3;  // F 232
extern int F233;  // F 233
extern int F234;  // F 234
extern int F235;  // F 235
extern int F236; extern double F236_2; extern double F236_3; extern double F236_4;  // F 236
extern int F238; extern double F238_2;  // F 238
extern int F239; extern int F239_2;  // F 239
extern int F241;  // F 241
extern int F242;  // F 242
extern double F244; extern double F244_2;  // F 244
extern int F245_2; extern int F245_3;  // F 245
extern int F246; extern int F246_2; extern int F246_3; extern double F246_4;  // F 246
extern double F247; extern double F247_2;  // F 247
extern int F248;  // F 248
extern int F249;  // F 249
extern int F250;  // F 250
extern int F251;  // F 251
extern double F252;  // F 252
extern int F253;  // F 253
extern double F254;  // F 254
extern int F255;  // F 255
extern double F256;  // F 256
extern int F257;  // F 257
extern int F258;  // F 258
extern int F259;  // F 259
extern int F260;  // F 260
extern int F261; extern double F261_2;  // F 261
extern int F262; extern double F262_2;  // F 262
extern int F264;  // F 264
extern double F265;  // F 265
extern int F266; extern double F266_2; extern double F266_3;  // F 266
extern int F267;  // F 267
extern int F268;  // F 268
extern int F269; extern int F269_2;  // F 269
extern double F270_2;  // F 270
extern int F271;  // F 271
extern int F272;  // F 272
extern int F273; extern double F273_3;  // F 273
extern int F274;  // F 274
extern double F275; extern double F275_2;  // F 275
extern int F276;  // F 276
extern int F277;  // F 277
extern int F278;  // F 278
extern int F279;  // F 279
extern int F280;  // F 280
extern int F281; extern double F281_2;  // F 281
extern int F282;  // F 282
extern int F283;  // F 283
extern int F284;  // F 284
extern int F285; extern int F285_2;  // F 285
extern int F287; extern double F287_3; extern double F287_4;  // F 287
extern int F289; extern int F289_2; extern int F289_3; extern int F289_4;  // F 289
extern double F290; extern double F290_2;  // F 290
extern int F291; extern int F291_2; extern int F291_3;  // F 291
extern int F292; extern double F292_2;  // F 292
extern int F293;  // F 293
extern int F294;  // F 294
extern double F295;  // F 295
extern int F296;  // F 296
extern int F297;  // F 297
extern int F298; extern double F298_2; extern double F298_3;  // F 298
extern int F299;  // F 299
extern double F301;  // F 301
extern int F303;  // F 303
extern int F304;  // F 304
extern int F305;  // F 305
extern int F306;  // F 306
extern int F308;  // F 308
extern int F309;  // F 309
extern int F310;  // F 310
extern int F311;  // F 311
extern int F312;  // F 312
extern int F313;  // F 313
extern int F314; extern int F314_2;  // F 314
extern int F315;  // F 315
extern int F316;  // F 316
extern int F319;  // F 319
extern int F320;  // F 320
extern int F322; extern int F322_2;  // F 322
extern int F323;  // F 323
extern int F324;  // F 324
extern int F325;  // F 325
extern double F326; extern int F326_2;  // F 326
extern int F327;  // F 327
extern int F328;  // F 328
extern int F330;  // F 330
extern int F331;  // F 331
extern double F332;  // F 332
extern int F333;  // F 333
extern double F334; extern double F334_2;  // F 334
extern double F335;  // F 335
extern int F336;  // F 336
extern double F338;  // F 338
extern int F339;  // F 339
extern int F340;  // F 340
extern int F341;  // F 341
extern int F342;  // F 342
extern int F343;  // F 343
extern int F344;  // F 344
extern double F345;  // F 345
extern int F346;  // F 346
extern int F347;  // F 347
extern int F348;  // F 348
extern int F349;  // F 349
extern double F350; extern double F350_2; extern double F350_3; extern double F350_4;  // F 350
extern int F351; extern double F351_2;  // F 351
extern int F352; extern int F352_2;  // F 352
extern int F353;  // F 353
extern int F354; extern int F354_2;  // F 354
extern int F355; extern double F355_2;  // F 355
extern int F356;  // F 356
extern int F357; extern double F357_2;  // F 357
extern int F358; extern int F358_2; extern int F358_3; extern int F358_4; extern double F358_5; extern double F358_6;  // F 358
extern double F359; extern double F359_2;  // F 359
extern int F360; extern double F360_2;  // F 360
extern int F361; extern double F361_2;  // F 361
extern int F362;  // F 362
extern double F363; extern double F363_2;  // F 363
extern double F364; extern double F364_2;  // F 364
extern int F365;  // F 365
extern int F366;  // F 366
extern double F367;  // F 367
extern int F368; extern double F368_2; extern double F368_3; extern double F368_4; extern double F368_5; extern int F368_6;  // F 368
extern int F369;  // F 369
extern int F370; extern int F370_2; extern int F370_3; extern int F370_4; extern int F370_5;  // F 370
extern int F371; extern int F371_2; extern int F371_3; extern double FroudeSplit;  // F 371
extern int F372;  // F 372
extern int F373;  // F 373
extern int F374;  // F 374
extern double F376; extern double F376_2;  // F 376
extern int F377;  // F 377
extern int F378;  // F 378
extern int F379; extern double F379_2; extern double F379_3;  // F 379
extern int F380;  // F 380
extern double F381; extern double F381_2;  // F 381
extern int F382;  // F 382
extern int F383;  // F 383
extern double F384; extern double F384_2;  // F 384
extern int F385; extern double F385_2;  // F 385
extern int F386; extern int F386_2;  // F 386
extern double F387;  // F 387
extern double F388;  // F 388
extern int F389;  // F 389
extern int F390;  // F 390
extern int F391;  // F 391
extern int F392;  // F 392
extern int F393;  // F 393
extern int F394;  // F 394
extern int F395; extern double F395_2; extern double F395_3;  // F 395
extern int F396;  // F 396
extern int F397; extern int F397_2; extern double F397_3; extern double F397_4;  // F 397
extern double F398;  // F 398
extern int F399;  // F 399
extern int F400;  // F 400
extern int F401;  // F 401
extern double F402;  // F 402
extern int F403; extern double F403_2;  // F 403
extern int F404; extern double F404_2;  // F 404
extern int F405;  // F 405
extern double F406;  // F 406
extern int F407;  // F 407
extern int F408;  // F 408
extern int F409; extern double F409_2;  // F 409
extern int F410_3;  // F 410
extern double F411;  // F 411
extern int F412;  // F 412
extern int F413;  // F 413
extern int F414;  // F 414
extern int F415;  // F 415
extern int F416; extern double F416_3;  // F 416
extern int F417;  // F 417
extern double F418;  // F 418
extern int F419;  // F 419
extern double F420;  // F 420
extern double F421;  // F 421
extern int F422;  // F 422
extern int F423;  // F 423
extern int F424;  // F 424
extern int F425;  // F 425
extern int F426;  // F 426
extern int F427;  // F 427
extern double F428;  // F 428
extern int F429;  // F 429
extern int F430;  // F 430
extern int F431; extern double F431_2;  // F 431
extern int F432;  // F 432
extern int F433; extern double F433_2;  // F 433
extern int F434;  // F 434
extern int F435;  // F 435
extern int F436;  // F 436
extern int F437;  // F 437
extern int F438;  // F 438
extern int F439;  // F 439
extern double F440;  // F 440
extern int F441;  // F 441
extern double F442;  // F 442
extern int F443;  // F 443
extern int F444;  // F 444
extern double F445;  // F 445
extern int F446;  // F 446
extern int F447;  // F 447
extern int F448;  // F 448
extern int F449; extern int F449_2;  // F 449
extern int F450; extern double F450_2;  // F 450
extern int F451; extern double F451_2;  // F 451
extern double F452; extern double F452_2; extern int F452_3;  // F 452
extern int F453;  // F 453
extern int F454;  // F 454
extern int F455;  // F 455
extern int F456;  // F 456
extern double F457;  // F 457
extern int F458;  // F 458
extern int F459;  // F 459
extern int F460;  // F 460
extern double F461;  // F 461
extern int F462;  // F 462
extern int F463;  // F 463
extern int F464;  // F 464
extern int F465; extern int F465_2;  // F 465
extern double F466;  // F 466
extern int F467;  // F 467
extern int F468;  // F 468
extern int F470;  // F 470
extern int F471;  // F 471
extern int F472;  // F 472
extern int F473;  // F 473
extern int F474;  // F 474
extern int F475;  // F 475
extern int F476;  // F 476
extern int F477;  // F 477
extern int F478;  // F 478
extern double F479;  // F 479
extern int F480;  // F 480
extern int F481;  // F 481
extern int F482;  // F 482
extern int F483;  // F 483
extern int F484;  // F 484
extern int F485;  // F 485
extern int F486;  // F 486
extern int F487;  // F 487
extern int F488;  // F 488
extern int F489;  // F 489
extern int F490; extern double F490_2;  // F 490
extern double F491;  // F 491
extern int F492;  // F 492
extern int F493;  // F 493
extern int F494;  // F 494
extern int F495; extern double F495_2;  // F 495
extern int F496;  // F 496
extern int F497;  // F 497
extern int F498;  // F 498
extern int F499;  // F 499
extern double F500;  // F 500
extern double F501;  // F 501
extern int F502;  // F 502
extern int F503;  // F 503
extern double F504;  // F 504
extern double F505;  // F 505
extern int F506;  // F 506
extern int F508;  // F 508
extern double F509;  // F 509
extern double F510;  // F 510
extern double F511;  // F 511
extern double F512; extern double F512_2;  // F 512
extern double F513;  // F 513
extern int F514; extern double F514_2; extern double F514_3;  // F 514
extern double F515;  // F 515
extern int F516; extern int F516_2; extern int F516_3;  // F 516
extern int F517;  // F 517
extern int F518;  // F 518
extern int F519;  // F 519
extern int F520;  // F 520
extern int F521;  // F 521
extern int F522; extern int F522_2;  // F 522
extern int F523;  // F 523
extern int F524; extern double F524_2;  // F 524
extern double F525;  // F 525
extern int F526;  // F 526
extern double F527;  // F 527
extern int F528;  // F 528
extern int F529;  // F 529
extern int F530;  // F 530
extern double F531;  // F 531
extern int F532; extern double F532_2; extern double F532_3;  // F 532
extern int F533;  // F 533
extern double F534;  // F 534
extern int F535;  // F 535
extern int F536; extern double F536_2;  // F 536
extern int F537;  // F 537
extern int F538;  // F 538
extern int F539;  // F 539
extern int F540;  // F 540
extern double F541;  // F 541
extern int F542;  // F 542
extern double F543;  // F 543
extern double F544; extern double F544_2;  // F 544
extern int F545;  // F 545
extern int F546;  // F 546
extern int TimeiRepeats;  // F 547
extern int F548;  // F 548
extern int F549;  // F 549
extern int F550;  // F 550
extern double F551;  // F 551
extern int F552;  // F 552
extern int F553; extern double F553_2;  // F 553
extern int F554;  // F 554
extern int F555;  // F 555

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
