// Where a vertex of the landscape's grid lies: the grid (in grid units round the camera) moved
// by World's translation (whole steps after the camera), raised by the height the colour map
// "Terrain" holds in its alpha under it (0 to 1 of the full height), and turned into world units
// by TerrainScale. The maps cover 1024 grid units round the world's origin, and beyond that
// their edge goes on (the terrain clamps the colour map). Height 1/16 of the full height lies
// at the world's zero: lower ground sinks beneath it.
//
// A vertex reads the map at the detail its ring's cells can show: the mip level whose texels
// are as wide as the wider of the two cells beyond it (the column's and the row's), so that far
// hills keep their shape instead of aliasing as the grid steps after the camera. The maps are
// 256 texels across, 4 grid units a texel: cells of 8 read level 1, of 16 level 2, of 32 level
// 3.
float4x4 World;
float3 TerrainScale;
sampler2D Terrain;

// log2 of the width of the ring cell beyond a grid line `d` grid units from the centre.
float RingCellLevel(float d) {
    return d < 32 ? 0 : (d < 96 ? 1 : (d < 224 ? 2 : (d < 352 ? 3 : (d < 512 ? 4 : 5))));
}

// The vertex in world units; `grid` gets its grid position after the camera.
float3 TerrainPoint(float3 pos, out float2 grid) {
    float3 offset = mul(float4(0, 0, 0, 1), World).xyz;
    grid = pos.xz + offset.xz;
    float cell = max(RingCellLevel(abs(pos.x)), RingCellLevel(abs(pos.z)));
    float level = max(cell - 2, 0);  // 2 = log2(4 grid units a texel)
    float height = tex2Dlod(Terrain, float4(grid / 1024.0 + 0.5, 0, level)).a;
    return float3(grid.x, height - 0.0625, grid.y) * TerrainScale;
}
