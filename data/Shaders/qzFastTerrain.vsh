// A grid vertex of the landscape, raised by the colour map's height under it (the included
// TerrainVertex.vsh), with its map and tile coordinates.
#define COMPILE_TARGET vs_3_0
#include "World\TerrainVertex.vsh"
float4x4 ViewProj;
struct VS_OUT {
    float4 pos : POSITION;
    float2 map : TEXCOORD0;
    float2 tile : TEXCOORD1;
};
VS_OUT main(float4 pos : POSITION) {
    VS_OUT o;
    float2 grid;
    float3 world = TerrainPoint(pos.xyz, grid);
    o.pos = mul(float4(world, 1), ViewProj);
    o.map = saturate(grid / 1024.0 + 0.5);
    o.tile = world.xz / 256.0;
    return o;
}
