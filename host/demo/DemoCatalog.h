/*
 * Compile-time tables the demo data generator draws from: plain constexpr arrays of string
 * literals and numbers, so they cost no work at startup. kCategories holds eight categories, each
 * with fixed-size lists of six products, eight brands, eight variants, six models and three pack
 * ratios, plus its tax, shelf-life, price and quantity rules. The other arrays give origins,
 * manufacturer name parts, colours and sizes, reasons, business states, departments and operators
 * for the generated master data.
 */
#pragma once
// Fixed name tables of the demo data: goods categories with their products, brands and
// sizes and models, manufacturers, places of origin, reasons, business states.

#include <array>

namespace DemoCatalog {

// One level-2 entry of a category: its name and the unit a single piece is counted in.
struct Product
{
    const char *noun; ///< level-2 classification name and the product word of goods names
    const char *unit;
};

struct Category
{
    const char *name; ///< level-1 classification name
    // The array sizes are part of the type: a list longer than its size fails to compile, while a
    // shorter one is padded with null pointers or zeros.
    std::array<Product, 6> products;
    std::array<const char *, 8> brands;
    std::array<const char *, 8> variants;
    std::array<const char *, 6> models;
    // Example: the first category's 6, 12 and 24.
    std::array<int, 3> packRatios; ///< ratios of the pack barcode
    const char *packUnit;
    // 13 or 9 in the table, meaning 13 % or 9 %, not 0.13.
    double taxRate; ///< percent, as the goods master holds it
    // Example: 270 for the first category; the fifth, sixth and eighth rows have 0.
    int shelfLife;  ///< days, 0 for none
    // Example: 3 to 40 for the first category, 49 to 899 for the fifth.
    int priceLow;   ///< retail price range in yuan
    int priceHigh;
    // 1 in the fifth, sixth and eighth rows, 0 elsewhere.
    int wholeNumbers; ///< f_xskz: quantities must be whole numbers
    // Only the last category sets it to 1.
    int subCodes;     ///< f_zmqy: goods of this category carry colour/size sub-codes
};

// The initializers are positional in Category's member order (name, products, brands, variants,
// models, packRatios, packUnit, taxRate, shelfLife, priceLow, priceHigh, wholeNumbers, subCodes).
// Reordering members of the same type would silently swap their values.
inline constexpr std::array<Category, 8> kCategories = {{
        {"食品",
         {{{"饼干", "包"},
           {"方便面", "袋"},
           {"糖果", "袋"},
           {"巧克力", "盒"},
           {"薯片", "袋"},
           {"面包", "个"}}},
         {"康师傅", "统一", "奥利奥", "好丽友", "旺旺", "达利园", "徐福记", "德芙"},
         {"原味", "香辣", "牛肉", "海苔", "草莓", "奶油", "芝士", "烧烤"},
         {"100g", "150g", "200g", "250g", "500g", "75g"},
         {6, 12, 24},
         "箱",
         13,
         270,
         3,
         40,
         0,
         0},
        {"饮料",
         {{{"矿泉水", "瓶"},
           {"绿茶", "瓶"},
           {"可乐", "罐"},
           {"果汁", "瓶"},
           {"牛奶", "盒"},
           {"啤酒", "罐"}}},
         {"农夫山泉", "娃哈哈", "怡宝", "可口可乐", "汇源", "蒙牛", "伊利", "青岛"},
         {"原味", "柠檬", "低糖", "无糖", "橙味", "苹果", "纯", "冰爽"},
         {"330ml", "500ml", "550ml", "1L", "1.5L", "250ml"},
         {6, 12, 24},
         "箱",
         13,
         365,
         2,
         15,
         0,
         0},
        {"日化",
         {{{"洗发水", "瓶"},
           {"沐浴露", "瓶"},
           {"牙膏", "支"},
           {"洗衣粉", "袋"},
           {"香皂", "块"},
           {"纸巾", "包"}}},
         {"海飞丝", "飘柔", "舒肤佳", "高露洁", "中华", "立白", "心相印", "蓝月亮"},
         {"清爽", "去屑", "薄荷", "柠檬", "薰衣草", "茉莉", "芦荟", "儿童"},
         {"200ml", "400ml", "750ml", "120g", "1kg", "3层10包"},
         {6, 12, 24},
         "箱",
         13,
         1095,
         4,
         80,
         0,
         0},
        {"粮油",
         {{{"大米", "袋"},
           {"面粉", "袋"},
           {"食用油", "桶"},
           {"酱油", "瓶"},
           {"香醋", "瓶"},
           {"食盐", "袋"}}},
         {"金龙鱼", "福临门", "鲁花", "五得利", "海天", "李锦记", "恒顺", "中盐"},
         {"东北", "特级", "优质", "有机", "精制", "一级", "压榨", "生抽"},
         {"5kg", "10kg", "1.8L", "5L", "500ml", "400g"},
         {4, 6, 12},
         "箱",
         9,
         365,
         2,
         120,
         0,
         0},
        {"家电",
         {{{"电饭煲", "台"},
           {"电水壶", "个"},
           {"吹风机", "个"},
           {"电风扇", "台"},
           {"微波炉", "台"},
           {"台灯", "个"}}},
         {"美的", "格力", "海尔", "苏泊尔", "九阳", "飞利浦", "小米", "艾美特"},
         {"智能", "迷你", "家用", "静音", "多功能", "节能", "经典", "豪华"},
         {"3L", "1.7L", "1800W", "16寸", "20L", "5W"},
         {2, 4, 6},
         "箱",
         13,
         0,
         49,
         899,
         1,
         0},
        {"文具",
         {{{"笔记本", "本"},
           {"圆珠笔", "支"},
           {"铅笔", "支"},
           {"文件夹", "个"},
           {"胶带", "卷"},
           {"计算器", "个"}}},
         {"得力", "晨光", "齐心", "真彩", "中华", "国誉", "白雪", "三菱"},
         {"经典", "学生", "商务", "彩色", "加厚", "便携", "办公", "环保"},
         {"A5", "0.5mm", "HB", "A4", "48mm", "12位"},
         {10, 12, 24},
         "盒",
         13,
         0,
         1,
         60,
         1,
         0},
        {"生鲜",
         {{{"苹果", "千克"},
           {"香蕉", "千克"},
           {"鸡蛋", "盒"},
           {"猪肉", "千克"},
           {"白菜", "千克"},
           {"土豆", "千克"}}},
         {"烟台", "海南", "农家", "黑土地", "精品", "绿源", "山野", "田园"},
         {"新鲜", "有机", "特选", "散装", "精选", "优级", "农场", "原生态"},
         {"散装", "500g", "1kg", "10枚", "2.5kg", "5kg"},
         {5, 10, 20},
         "筐",
         9,
         7,
         2,
         60,
         0,
         0},
        {"服装",
         {{{"T恤", "件"},
           {"袜子", "双"},
           {"毛巾", "条"},
           {"拖鞋", "双"},
           {"帽子", "顶"},
           {"手套", "双"}}},
         {"恒源祥", "南极人", "浪莎", "洁丽雅", "回力", "李宁", "三枪", "安踏"},
         {"纯棉", "加厚", "夏季", "运动", "休闲", "保暖", "男式", "女式"},
         {"均码", "M", "L", "XL", "39-42", "70x140cm"},
         {10, 20, 50},
         "包",
         13,
         0,
         5,
         199,
         1,
         1},
}};

inline constexpr const char *kOrigins[] = {"北京", "上海", "广州", "深圳", "杭州", "成都",
                                           "武汉", "青岛", "天津", "南京", "长沙", "厦门"};

inline constexpr const char *kManufacturerPlaces[] = {"华东", "华南", "华北", "西南",
                                                      "东北", "中原", "长江", "珠江"};
inline constexpr const char *kManufacturerKinds[] = {
        "食品有限公司", "饮品股份有限公司", "日用品有限公司", "粮油工业有限公司",
        "电器有限公司", "文化用品有限公司", "农产品有限公司", "服饰有限公司"};

// Six colours and six sizes: the sub-code values for goods of a category with subCodes set.
inline constexpr const char *kColours[] = {"红色", "蓝色", "黑色", "白色", "灰色", "绿色"};
inline constexpr const char *kSizes[] = {"S", "M", "L", "XL", "XXL", "均码"};

struct Reason
{
    // Four-digit text: the first nine reasons lie below "9000" and are offered by the lookup,
    // while the last three are the system's own.
    const char *code;
    const char *mnemonic;
    const char *text;
};
// Codes from "9000" up are the system's own and never offered by the lookup.
inline constexpr Reason kReasons[] = {
        {"0001", "PS", "包装破损"},   {"0002", "GQ", "超过保质期"},   {"0003", "BZ", "商品变质"},
        {"0004", "TH", "退回供应商"}, {"0005", "DS", "商品丢失"},     {"0006", "ZL", "质量问题"},
        {"0007", "PK", "盘点亏损"},   {"0008", "ZH", "展示损耗"},     {"0009", "cs", "虫蛀受潮"},
        {"9000", "XT", "系统调整"},   {"9001", "PD", "盘点差异结转"}, {"9999", "QT", "其他内部"},
};

struct BusinessState
{
    const char *code;
    const char *name;
    // 1 allows the operation and 0 forbids it. The third state forbids both kinds of return; the
    // fourth forbids purchases and purchase returns.
    int sales, salesReturn, purchase, purchaseReturn; // f_yxxs, f_yxxsth, f_yxjh, f_yxjhth
};
inline constexpr BusinessState kStates[] = {
        // "0000" means "not in the catalogue" whatever its switches say.
        {"0000", "不在目录", 1, 1, 1, 1},
        {"0001", "正常经营", 1, 1, 1, 1},
        {"0002", "禁止退货", 1, 0, 1, 0},
        {"0003", "停止进货", 1, 1, 0, 0},
};

struct Department
{
    const char *code;
    const char *name;
    // 1 for a top department and 2 for one under it; a level-2 code starts with its parent's
    // two-digit code, as "0101" does under "01".
    int level;
};
inline constexpr Department kDepartments[] = {
        {"01", "配送中心", 1}, {"0101", "常温仓", 2},   {"0102", "生鲜仓", 2},
        {"02", "一号门店", 1}, {"0201", "食品柜组", 2}, {"03", "二号门店", 1},
};

struct Operator
{
    const char *code;
    const char *name;
    const char *password; ///< the demo's documented password, stored hashed
};
inline constexpr Operator kOperators[] = {{"0001", "张三", "demo0001"},
                                          {"0002", "李四", "demo0002"}};

} // namespace DemoCatalog
