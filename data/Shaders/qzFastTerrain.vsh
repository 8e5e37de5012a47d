// A grid vertex of the landscape, with its height (0 to 1 of the full height) beside it. The
// grid is in grid units round the camera; World moves it (in grid units) to follow the camera
// and TerrainScale turns grid units into world units across and the height into world units
// up. The maps cover 1024 grid units round the world's origin. Height 1/16 of the full height
// lies at the world's zero: lower ground sinks beneath it.
#define COMPILE_TARGET vs_1_1
float4x4 World;
float4x4 ViewProj;
float3 TerrainScale;
struct VS_OUT {
    float4 pos : POSITION;
    float2 map : TEXCOORD0;
    float2 tile : TEXCOORD1;
};
VS_OUT main(float4 pos : POSITION, float height : TEXCOORD0) {
    VS_OUT o;
    float3 offset = mul(float4(0, 0, 0, 1), World).xyz;
    float2 grid = pos.xz + offset.xz;
    float3 world = float3(grid.x, height - 0.0625, grid.y) * TerrainScale;
    o.pos = mul(float4(world, 1), ViewProj);
    o.map = saturate(grid / 1024.0 + 0.5);
    o.tile = world.xz / 256.0;
    return o;
}
